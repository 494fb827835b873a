// The rigs every suite relies on: they must isolate, capture and clean up.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"

namespace {

TEST(Sandbox, EtcIsPrivateAndFreshEtcForgetsEarlierWrites) {
  REQUIRE_SANDBOX();
  harness::WriteFile("/etc/tessarin.conf", "mine\n");
  EXPECT_EQ(harness::ReadFile("/etc/tessarin.conf"), "mine\n");
  // A separate process outside this namespace would not see it; within the
  // sandbox a fresh overlay must drop it again.
  harness::FreshEtc();
  EXPECT_FALSE(harness::FileExists("/etc/tessarin.conf"));
  EXPECT_TRUE(harness::FileExists("/etc/passwd"));
}

TEST(Sandbox, DevHasOnlyHarmlessDevices) {
  REQUIRE_SANDBOX();
  EXPECT_TRUE(harness::FileExists("/dev/null"));
  EXPECT_TRUE(harness::FileExists("/dev/ptmx"));
  EXPECT_FALSE(harness::FileExists("/dev/ttyS0"));
  EXPECT_FALSE(harness::FileExists("/dev/log"));
}

// HOME, and the home the password file names, are a directory of the
// sandbox: what a test writes there (lpoptions' file, say) is not in the
// home that the process which started the tests sees.
TEST(Sandbox, HomeIsPrivate) {
  REQUIRE_SANDBOX();
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  struct stat by_env, by_passwd;
  ASSERT_EQ(stat(home, &by_env), 0);
  ASSERT_EQ(stat(entry->pw_dir, &by_passwd), 0);
  EXPECT_EQ(by_env.st_dev, by_passwd.st_dev);
  EXPECT_EQ(by_env.st_ino, by_passwd.st_ino);

  const std::string name = "/.sandbox-probe-" + std::to_string(getpid());
  ASSERT_EQ(mkdir((std::string(home) + "/.cups").c_str(), 0700), 0);
  harness::WriteFile(std::string(home) + "/.cups/lpoptions", "Dest probe\n");
  harness::WriteFile(home + name, "probe\n");
  // The starting process is outside the sandbox: its view of the machine's
  // home has neither file.
  const std::string outside = "/proc/" + std::to_string(getppid()) + "/root";
  for (const char* dir : {home, static_cast<const char*>(entry->pw_dir)}) {
    struct stat real;
    if (stat((outside + dir).c_str(), &real) == 0) {
      EXPECT_FALSE(real.st_dev == by_env.st_dev && real.st_ino == by_env.st_ino) << dir;
    }
    EXPECT_FALSE(harness::FileExists(outside + dir + name)) << dir;
  }
}

TEST(Sandbox, ScratchDirsAreDistinct) {
  REQUIRE_SANDBOX();
  std::string a = harness::ScratchDir("t");
  std::string b = harness::ScratchDir("t", true);
  EXPECT_NE(a, b);
  struct stat info;
  ASSERT_EQ(stat(b.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0777u);
}

TEST(SyslogListener, ReceivesMessagesFromThisProcessAndChildren) {
  REQUIRE_SANDBOX();
  harness::SyslogListener listener;
  openlog("Probe", LOG_PID, LOG_LPR);
  syslog(LOG_ERR, "hello %d", 42);
  closelog();
  auto record = listener.Next();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->priority, LOG_LPR | LOG_ERR);
  EXPECT_EQ(record->ident, "Probe");
  EXPECT_EQ(record->pid, getpid());
  EXPECT_EQ(record->text, "hello 42");

  auto result = harness::Run({.argv = {"logger", "-t", "Child", "from child"}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  record = listener.Next();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ident, "Child");
  EXPECT_EQ(record->text, "from child");
}

TEST(SyslogListener, ParsesGlibcFormat) {
  auto record = harness::SyslogListener::Parse("<51>Dec 12 13:00:00 Lumivex[77]: ERROR: x");
  EXPECT_EQ(record.priority, 51);
  EXPECT_EQ(record.ident, "Lumivex");
  EXPECT_EQ(record.pid, 77);
  EXPECT_EQ(record.text, "ERROR: x");
}

TEST(Pty, CarriesBytesBothWays) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  ASSERT_EQ(write(pty.slave(), all.data(), all.size()), 256);
  EXPECT_EQ(pty.Read(256), all);
  pty.Write("abc");
  char buffer[3];
  ASSERT_EQ(read(pty.slave(), buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(Run, CapturesOutputStatusAndInput) {
  auto result =
      harness::Run({.argv = {"sh", "-c", "cat; echo err >&2; exit 3"}, .stdin_data = "in"});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "in");
  EXPECT_EQ(result.err, "err\n");
}

TEST(Run, EnvironmentEditsAndTimeout) {
  auto result = harness::Run(
      {.argv = {"sh", "-c", "echo \"$A-${HOME:-none}\""}, .env = {"A=1"}, .unset = {"HOME"}});
  EXPECT_EQ(result.out, "1-none\n");
  result = harness::Run({.argv = {"sleep", "10"}, .timeout_ms = 200});
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.signal, SIGKILL);
}

TEST(Run, AsNobody) {
  REQUIRE_SANDBOX();
  auto result = harness::Run({.argv = {"id", "-u"}, .as_nobody = true});
  EXPECT_EQ(result.out, "65534\n");
  EXPECT_EQ(harness::RunInChild([] { return getuid() == harness::kNobodyUid ? 0 : 1; }, true), 0);
  EXPECT_EQ(harness::RunInChild([] { return 7; }), 7);
}

}  // namespace
