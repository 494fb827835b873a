// Running the LPD tools (with stand-in scripts, so that the tools' argument
// vectors and odd behaviours can be seen) and the job input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "harness/run.h"
#include "lpd_test_util.h"
#include "runtime/process.h"

using namespace lumivex;
using lpd_test::StartDriver;

namespace {

class LpdTools : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    dir_ = harness::ScratchDir("lpd-tools");
    log_ = dir_ + "/calls";
  }
  void TearDown() override {
    if (harness::SandboxActive()) lpd_test::Driver(GetParam()).Close();
  }
  // A stand-in tool that records its arguments, one call a line.
  std::string Tool(const std::string& name, const std::string& extra = "") {
    std::string path = dir_ + "/" + name;
    harness::WriteFile(path, "#!/bin/sh\necho \"" + name + " $*\" >> " + log_ + "\n" + extra, 0755);
    return path;
  }
  std::string Calls() { return harness::FileExists(log_) ? harness::ReadFile(log_) : ""; }
  bool lprng() const { return GetParam() == kPrintSystemLprng; }
  std::string dir_, log_;
};

// The exact argument vectors of the job and queue commands.
TEST_P(LpdTools, CommandArguments) {
  PrintSystem& d = StartDriver(GetParam(), "lp|alias:lp=/dev/lp0:\nother:lp=/dev/lp1:\n", false);
  d.SetOption("lpc", Tool("lpc").c_str());
  d.SetOption("lprm", Tool("lprm").c_str());
  d.SetOption("lpq", Tool("lpq",
                          "echo 'Rank Owner Job Files Total Size'\n"
                          "echo '1st root 7 a.txt 10 bytes'\n"
                          "echo '1      root@h+7            A    7 a.txt    10 13:00:00'\n")
                         .c_str());
  d.SetOption("server", "srv");
  d.Open(0);
  auto* q = static_cast<LpdQueue*>(d.FindQueue("lp"));
  d.ReadJobs(q);
  Job* job = d.FindJob(q, 7);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(d.HoldJob(job), 1);
  EXPECT_EQ(d.ReleaseJob(job), 1);
  EXPECT_EQ(d.StopQueue(q), 1);
  EXPECT_EQ(d.StartQueue(q), 1);
  EXPECT_EQ(d.RejectJobs(q), 1);
  EXPECT_EQ(d.AcceptJobs(q), 1);
  EXPECT_EQ(d.MoveJob(d.FindQueue("other"), job), 1);
  EXPECT_EQ(d.CancelJob(job), 1);
  const std::string p = lprng() ? "-Plp@srv " : "";
  const std::string pq = lprng() ? "-Plp@srv" : "-Plp";
  EXPECT_EQ(Calls(), "lpq " + pq + "\n" + "lpc " + p + "hold lp 7\n" + "lpc " + p +
                         "release lp 7\n" + "lpc " + p + "stop lp\n" + "lpc " + p + "start lp\n" +
                         "lpc " + p + "disable lp\n" + "lpc " + p + "enable lp\n" +
                         "lpc move lp 7 other\n" + "lprm " + pq + " 7\n");
}

TEST_P(LpdTools, FailingToolsLeaveTheQueueAlone) {
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n", false);
  d.SetOption("lpc", Tool("lpc", "exit 3\n").c_str());
  d.Open(0);
  Queue* q = d.FindQueue("lp");
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.StopQueue(q), 0);
  EXPECT_EQ(d.RejectJobs(q), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("call_lp: Program " + dir_ + "/lpc failed with error code 3"),
            std::string::npos)
      << err;
  EXPECT_EQ(d.GetQueueStatus(q), 0);
  // LPRng's tools say that lpd is unreachable and exit 0.
  d.SetOption(
      "lpc", Tool("lpc2", "echo \"Printer 'lp@h' - cannot open connection - Connection refused\"\n")
                 .c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.StopQueue(q), lprng() ? 0 : 1);
  testing::internal::GetCapturedStderr();
}

// "lpc status" as each lpd prints it: BSD says "queuing is ..." before
// "printing is ...", LPRng gives one line under a heading.
TEST_P(LpdTools, StoppedQueueFromLpcStatus) {
  struct Case {
    const char* output;
    int stopped;
    int rejecting;  // LPRng only; BSD leaves the state alone
  };
  const Case bsd[] = {
      {"lp:\n\tqueuing is enabled\n\tprinting is disabled\n\tno entries in spool area\n", 1, 0},
      {"lp:\n\tqueuing is disabled\n\tprinting is enabled\n\tno entries in spool area\n", 0, 0},
  };
  const Case lprng_cases[] = {
      {" Printer           Printing Spooling Jobs  Server Subserver Redirect Status/(Debug)\n"
       "lp@vm              disabled  enabled    0    none    none\n",
       1, 0},
      {" Printer           Printing Spooling Jobs  Server Subserver Redirect Status/(Debug)\n"
       "lp@vm               enabled disabled    0    none    none\n",
       0, 1},
  };
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n", false);
  d.Open(0);
  auto* q = static_cast<LpdQueue*>(d.FindQueue("lp"));
  int n = 0;
  for (const Case& c : lprng() ? lprng_cases : bsd) {
    std::string out = dir_ + "/out" + std::to_string(n);
    harness::WriteFile(out, c.output);
    d.SetOption("lpc", Tool("lpc" + std::to_string(n++), "cat " + out + "\n").c_str());
    q->state = 0;
    EXPECT_EQ(d.IsQueueStopped(q), c.stopped) << c.output;
    EXPECT_EQ(d.IsRejectingJobs(q), c.rejecting) << c.output;
    EXPECT_EQ(d.GetQueueStatus(q) & kLpdPrintingDisabled,
              lprng() && c.stopped ? kLpdPrintingDisabled : 0);
  }
  const std::string p = lprng() ? "-Plp@" + std::string(d.GetOption("server")) + " " : "";
  EXPECT_EQ(Calls(), "lpc0 " + p + "status lp\nlpc1 " + p + "status lp\n");
}

// A tool with more output than a pipe holds is read while it runs.
TEST_P(LpdTools, LongOutputDoesNotBlock) {
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n", false);
  d.SetOption("lpc", Tool("lpc", "yes xxxxxxxxxxxxxxx | head -c 1000000\nexit 0\n").c_str());
  d.Open(0);
  auto start = std::chrono::steady_clock::now();
  pid_t watchdog = fork();
  if (watchdog == 0) {
    sleep(20);
    kill(getppid(), SIGKILL);
    _exit(0);
  }
  EXPECT_EQ(d.StopQueue(d.FindQueue("lp")), 1);
  kill(watchdog, SIGKILL);
  waitpid(watchdog, nullptr, 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

// A process that is gone or a zombie has ended.
bool Ended(const std::string& pid) {
  std::string stat = harness::FileExists("/proc/" + pid + "/stat")
                         ? harness::ReadFile("/proc/" + pid + "/stat")
                         : "";
  size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && stat.compare(paren + 1, 3, " Z ") == 0);
}

// Every call has a time limit after which the tool, and whatever it started,
// is ended and the call fails; a tool that has ended does not keep the call
// waiting for children that hold its output. The tools record the pids of
// everything they start; none may be left running.
TEST_P(LpdTools, ToolsAreEndedAtTheirTimeLimit) {
  struct Case {
    const char* name;
    std::string script;
    int result;
  };
  const std::string pids = dir_ + "/pids";
  const Case cases[] = {
      {"leaves a child holding its output", "(sleep 600) &\necho $! >> " + pids + "\nexit 0\n", 1},
      {"leaves a daemon holding its output",
       "setsid sleep 600 &\necho $! >> " + pids + "\nexit 0\n", 1},
      {"hangs", "echo $$ >> " + pids + "\necho partial\nexec sleep 600\n", 0},
      {"hangs with its child", "sleep 600 &\necho $! $$ >> " + pids + "\nwait\n", 0},
      {"closes its output and hangs", "echo $$ >> " + pids + "\nexec >&-\nexec sleep 600\n", 0},
      {"hangs as a daemon", "setsid sleep 600 &\necho $! $$ >> " + pids + "\nexec sleep 600\n", 0},
  };
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n", false);
  d.Open(0);
  lpd_test::Lpd(d).state.tool_time_limit = 1;
  Queue* q = d.FindQueue("lp");
  // Whatever goes wrong, this test does not hang.
  pid_t watchdog = fork();
  if (watchdog == 0) {
    sleep(60);
    kill(getppid(), SIGKILL);
    _exit(0);
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(pids.c_str());
    d.SetOption("lpc", Tool("lpc" + std::to_string(n++), c.script).c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.StopQueue(q), c.result);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.result == 0) {
      EXPECT_NE(err.find("did not end within 1 seconds"), std::string::npos) << err;
    }
    std::string started = harness::FileExists(pids) ? harness::ReadFile(pids) : "";
    EXPECT_FALSE(started.empty());
    std::istringstream words(started);
    for (std::string pid; words >> pid;) {
      for (int i = 0; i < 50 && !Ended(pid); i++) usleep(100000);
      EXPECT_TRUE(Ended(pid)) << "left running: " << pid;
    }
  }
  // lpq's output is not parsed when lpq had to be ended.
  d.SetOption("lpq", Tool("lpq",
                          "echo 'Rank Owner Job Files Total Size'\n"
                          "echo '1st root 7 a.txt 10 bytes'\n"
                          "echo '1      root@h+7            A    7 a.txt    10 13:00:00'\n"
                          "exec sleep 600\n")
                         .c_str());
  testing::internal::CaptureStderr();
  d.ReadJobs(q);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(d.CountJobs(q), 0);
  kill(watchdog, SIGKILL);
  waitpid(watchdog, nullptr, 0);
}

// A stream over collected output owns no descriptor of another file.
// A tool that floods its output (here 256 MiB of it) is ended once it has
// printed more than the driver collects, and the call fails with a message;
// memory stays bounded by that cap. The flood runs in a process group of its
// own: its child is ended too.
TEST_P(LpdTools, FloodingToolIsEndedAtTheOutputCap) {
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n", false);
  d.Open(0);
  lpd_test::Lpd(d).state.tool_output_limit = 1 << 20;
  const std::string pids = dir_ + "/pids";
  d.SetOption(
      "lpc", Tool("lpc", "head -c 268435456 /dev/zero &\necho $! >> " + pids + "\nwait\n").c_str());
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.StopQueue(d.FindQueue("lp")), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_NE(err.find("call_lp: Program " + dir_ + "/lpc printed more than 1048576 bytes\n"),
            std::string::npos)
      << err;
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "KiB";
  const std::string started = harness::FileExists(pids) ? harness::ReadFile(pids) : "";
  std::istringstream words(started);
  std::string pid;
  ASSERT_TRUE(words >> pid);
  for (int i = 0; i < 50 && !Ended(pid); i++) usleep(100000);
  EXPECT_TRUE(Ended(pid)) << "left running: " << pid;
}

TEST_P(LpdTools, StreamOfAToolLeavesOtherFilesAlone) {
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n", false);
  d.SetOption("lpq", Tool("lpq", "echo 'a line'\n").c_str());
  d.Open(0);
  pid_t pid = -1;
  FILE* out = lpd_test::Lpd(d).call_lp(static_cast<LpdQueue*>(d.FindQueue("lp")), &pid, 1,
                                       d.GetOption("lpq"), {});
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(pid, 0);
  char buf[100];
  std::string text;
  while (fgets(buf, sizeof buf, out)) text += buf;
  EXPECT_EQ(text, "a line\n");
  int other = open("/dev/null", O_RDONLY);
  fclose(out);
  EXPECT_NE(fcntl(other, F_GETFD), -1) << "closing the stream closed another file";
  close(other);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LpdTools, ::testing::Values(kPrintSystemLprng, kPrintSystemBsd),
                         [](const auto& info) {
                           return std::string(info.param == kPrintSystemLprng ? "Lprng" : "Bsd");
                         });

class LpdJobInput : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }
  void TearDown() override { unsetenv("SPOOL_DIR"); }
};

struct InputCase {
  std::string arg;
  bool from_spool;
  std::string message = "";  // what the refusal says, if anything
};

// Only a plain name of a regular file inside SPOOL_DIR is taken; anything
// else reads stdin.
TEST_F(LpdJobInput, SpoolFileNamedByE) {
  std::string spool = harness::ScratchDir("spool");
  std::string outside = harness::ScratchDir("outside");
  harness::WriteFile(spool + "/dfA001", "job data");
  harness::WriteFile(outside + "/secret", "not for printing");
  mkdir((spool + "/sub").c_str(), 0755);
  harness::WriteFile(spool + "/sub/dfA002", "nested");
  // A link inside the spool directory must not print what it leads to, and
  // a pipe must not stall the reader.
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (spool + "/dfA003").c_str()), 0);
  ASSERT_EQ(symlink("dfA001", (spool + "/dfA004").c_str()), 0);
  ASSERT_EQ(mkfifo((spool + "/dfA005").c_str(), 0600), 0);
  setenv("SPOOL_DIR", spool.c_str(), 1);
  const std::string refused = "Ignoring spool file " + spool;
  const InputCase cases[] = {
      {"-edfA001", true},
      {"-e../outside/secret", false},
      {"-e.." + outside + "/secret", false},
      {"-esub/dfA002", false},
      {"-e", false},
      {"-emissing", false},
      {"-edfA003", false, refused + "/dfA003: a symbolic link"},
      {"-edfA004", false, refused + "/dfA004: a symbolic link"},
      {"-edfA005", false, refused + "/dfA005: not a regular file"},
      {"-esub", false, refused + "/sub: not a regular file"},
  };
  for (const auto& c : cases) {
    int rc = harness::RunInChild(
        [&] {
          lpd_test::MessageCapture capture;
          std::string arg = c.arg;
          char* argv[] = {const_cast<char*>("serialprint"), const_cast<char*>("-Plp"), arg.data(),
                          nullptr};
          char path[4096] = "";
          cups_file_t* f = LprngPrintSystem.OpenJobInput(3, argv, path, sizeof path);
          if (!f) return 10;
          bool is_stdin = f == cupsFileStdin();
          if (c.from_spool != !is_stdin) return 11;
          if (c.from_spool && std::string(path) != std::string(getenv("SPOOL_DIR")) + "/dfA001")
            return 12;
          if (!c.from_spool && path[0]) return 13;
          // Handed out once per process.
          if (LprngPrintSystem.OpenJobInput(3, argv, path, sizeof path)) return 14;
          if (capture.messages() != (c.message.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.message}))
            return 15;
          return 0;
        },
        false, 5000);
    EXPECT_EQ(rc, 0) << c.arg;
  }
  // The path is cut to the buffer.
  int rc = harness::RunInChild([&] {
    char arg[] = "-edfA001";
    char* argv[] = {arg, nullptr};
    char path[8];
    cups_file_t* f = BsdPrintSystem.OpenJobInput(1, argv, path, sizeof path);
    return f && f != cupsFileStdin() &&
                   std::string(path) == std::string(getenv("SPOOL_DIR")).substr(0, 7)
               ? 0
               : 1;
  });
  EXPECT_EQ(rc, 0);
}

// Submission itself: lpd_submit_test.cpp.
TEST(LpdSubmission, WithoutAQueueNothingIsSubmitted) {
  lpd_test::MessageCapture capture;
  EXPECT_EQ(LprngPrintSystem.SubmitJob(nullptr, "/etc/hosts", nullptr, 1, 50), 0);
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(BsdPrintSystem.SetUserOptions(nullptr, 0, nullptr), 0);
}

}  // namespace
