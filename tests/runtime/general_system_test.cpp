// Users, hosts, temporary files, PATH search, process lookup, the browser
// launcher, directories and terminal echo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/descriptors.h"
#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/browser.h"
#include "runtime/dirstack.h"
#include "runtime/handles.h"
#include "runtime/hosts.h"
#include "runtime/messages.h"
#include "runtime/path_search.h"
#include "runtime/process_lookup.h"
#include "runtime/remove_dir.h"
#include "runtime/signals.h"
#include "runtime/tempfile.h"
#include "runtime/tty_echo.h"
#include "runtime/users.h"

namespace lumivex {
namespace {

// Sets or unsets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Polls for a file that a background process writes, at most two seconds.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 200 && !harness::FileExists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return harness::FileExists(path) ? harness::ReadFile(path) : "(no file)";
}

TEST(UserTests, LookupsInTheUserAndGroupDatabases) {
  REQUIRE_SANDBOX();
  EXPECT_EQ(GetUserName(), "root");
  EXPECT_EQ(GetUserFullName(), "root");
  uid_t uid = 99;
  EXPECT_TRUE(GetUserId("root", &uid));
  EXPECT_EQ(uid, 0u);
  EXPECT_TRUE(GetUserId("nobody", &uid));
  EXPECT_EQ(uid, harness::kNobodyUid);
  EXPECT_FALSE(GetUserId("no-such-user-lvx", &uid));
  EXPECT_FALSE(GetUserId("roo", nullptr));
  gid_t gid = 99;
  EXPECT_TRUE(GetGroupId("nogroup", &gid));
  EXPECT_EQ(gid, harness::kNogroupGid);
  EXPECT_FALSE(GetGroupId("no-such-group-lvx", &gid));

  EXPECT_EQ(harness::RunInChild([] { return GetUserName() == "nobody" ? 0 : 1; }, true), 0);
}

TEST(UserTests, HomeDirectoryComesFromAWritableHomeOrLogdir) {
  REQUIRE_SANDBOX();
  const std::string home = harness::ScratchDir("home", true);
  const std::string logdir = harness::ScratchDir("logdir", true);
  const std::string locked = harness::ScratchDir("locked");  // 0755 root: nobody cannot write
  EXPECT_EQ(GetHomeDir("root"), "/root");
  EXPECT_EQ(GetHomeDir("no-such-user-lvx"), "/");
  {
    ScopedEnv set_home("HOME", home.c_str());
    ScopedEnv set_logdir("LOGDIR", logdir.c_str());
    EXPECT_EQ(GetHomeDir(), home);
  }
  ScopedEnv set_home("HOME", locked.c_str());
  {
    ScopedEnv set_logdir("LOGDIR", logdir.c_str());
    EXPECT_EQ(harness::RunInChild([&] { return GetHomeDir() == logdir ? 0 : 1; }, true), 0);
  }
  ScopedEnv no_logdir("LOGDIR", nullptr);
  EXPECT_EQ(harness::RunInChild([] { return GetHomeDir() == "/nonexistent" ? 0 : 1; }, true), 0);
}

TEST(HostTests, LocalNamesMatchInAnyCase) {
  REQUIRE_SANDBOX();
  EXPECT_TRUE(IsLocalHost("LOCALHOST"));
  EXPECT_TRUE(IsLocalHost("127.0.0.1"));
  EXPECT_FALSE(IsLocalHost("127.0.0.2"));
  EXPECT_FALSE(IsLocalHost(nullptr));
  // In a host-name namespace of its own, with a two-label name.
  const int status = harness::RunInChild([] {
    if (unshare(CLONE_NEWUTS) != 0) return 10;
    const char name[] = "printhost.example";
    if (sethostname(name, sizeof name - 1) != 0) return 11;
    if (GetHostName() != name) return 1;
    if (!IsLocalHost("printhost")) return 2;
    if (!IsLocalHost("PRINTHOST.EXAMPLE")) return 3;
    if (IsLocalHost("printhost.other")) return 4;
    if (IsLocalHost("print")) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(TempFileTests, MadeUnderTmpdirOrTmp) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("tmpdir");
  {
    ScopedEnv tmpdir("TMPDIR", dir.c_str());
    char path[64];
    const int fd = MakeTempFile(path, sizeof path);
    ASSERT_GE(fd, 0);
    const std::string name = path;
    EXPECT_EQ(name.rfind(dir + "/lumivex", 0), 0u) << name;
    EXPECT_EQ(name.size(), dir.size() + 1 + 7 + 6);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    close(fd);
    unlink(path);

    std::string other;
    const int fd2 = MakeTempFile(&other);
    ASSERT_GE(fd2, 0);
    EXPECT_EQ(other.rfind(dir + "/lumivex", 0), 0u);
    close(fd2);
    unlink(other.c_str());
  }
  ScopedEnv no_tmpdir("TMPDIR", nullptr);
  char path[19];
  const int fd = MakeTempFile(path, sizeof path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(std::string(path).rfind("/tmp/lumivex", 0), 0u);
  EXPECT_EQ(strlen(path), 18u);
  close(fd);
  unlink(path);

  // A buffer too small for the template: reported, no file.
  testing::internal::CaptureStderr();
  char small[10];
  EXPECT_EQ(MakeTempFile(small, sizeof small), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mkstemp: Invalid argument\n");
}

// An empty TMPDIR names no directory: files go to /tmp, not to "/".
TEST(TempFileTests, EmptyTmpdirCountsAsUnset) {
  REQUIRE_SANDBOX();
  ScopedEnv tmpdir("TMPDIR", "");
  std::string path;
  const int fd = MakeTempFile(&path);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(path.c_str());
  EXPECT_EQ(path.rfind("/tmp/lumivex", 0), 0u) << path;
}

TEST(PathSearchTests, FindsExecutablesAlongPath) {
  REQUIRE_SANDBOX();
  const std::string root = harness::ScratchDir("path");
  const std::string bin = root + "/bin";
  const std::string home = root + "/home";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(home + "/tools");
  std::filesystem::create_directories(bin + "/adir");  // a directory is no program
  harness::WriteFile(bin + "/tool", "#!/bin/sh\n", 0755);
  harness::WriteFile(bin + "/plain", "data\n", 0644);
  harness::WriteFile(home + "/tools/mine", "#!/bin/sh\n", 0755);
  harness::WriteFile(root + "/here", "#!/bin/sh\n", 0755);

  ScopedEnv set_home("HOME", home.c_str());
  {
    ScopedEnv path("PATH", (root + "/none:" + bin + "/:~/tools").c_str());
    EXPECT_EQ(FindInPath("tool"), bin + "/tool");
    EXPECT_EQ(FindInPath("mine"), home + "/tools/mine");
    EXPECT_EQ(FindInPath("plain"), std::nullopt);
    EXPECT_EQ(FindInPath("adir"), std::nullopt);
    EXPECT_EQ(FindInPath("absent"), std::nullopt);
  }
  {
    // An empty element is the current directory.
    ScopedEnv path("PATH", (bin + "::").c_str());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(FindInPath("here"), root + "/here");
    ASSERT_EQ(chdir(cwd), 0);
  }
  ScopedEnv no_path("PATH", nullptr);
  EXPECT_EQ(FindInPath("tool"), std::nullopt);
}

// Kills and collects a child when it goes out of scope.
class EndAtExit {
 public:
  explicit EndAtExit(pid_t pid) : pid_(pid) {}
  EndAtExit(EndAtExit&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}
  EndAtExit(const EndAtExit&) = delete;
  EndAtExit& operator=(const EndAtExit&) = delete;
  ~EndAtExit() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

TEST(ProcessLookupTests, FindsARunningProcessByItsCommandName) {
  REQUIRE_SANDBOX();
  // A command name with ")" and a blank, which a "%[^)]" scan would cut.
  const std::string dir = harness::ScratchDir("proc");
  const std::string program = dir + "/lvx) probe";
  std::filesystem::copy_file("/bin/sleep", program);
  chmod(program.c_str(), 0755);
  EXPECT_EQ(FindProcess("lvx) probe"), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Ended however the test ends, so that no later run finds it.
  EndAtExit end_child(child);
  pid_t found = 0;
  for (int i = 0; i < 200 && found == 0; ++i) {
    found = FindProcess("lvx) probe");
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(found, child);
  EXPECT_EQ(FindProcess("lvx)"), 0);
  EXPECT_EQ(FindProcess("no-such-process-lvx"), 0);
}

// A process may end while its /proc files are read, and the read then fails.
// Such an entry (here a "stat" that cannot be read) is passed over and the
// search goes on, never an error.
TEST(ProcessLookupTests, UnreadableEntryIsPassedOver) {
  REQUIRE_SANDBOX();
  const std::string proc = harness::ScratchDir("fakeproc");
  std::filesystem::create_directories(proc + "/123/stat");
  std::filesystem::create_directories(proc + "/124");
  harness::WriteFile(proc + "/124/stat", "124 (lpd) S 1 124 124 0 -1\n");
  const int status = harness::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(proc.c_str(), "/proc", nullptr, MS_BIND, nullptr) != 0) {
      return 10;
    }
    return FindProcess("lpd") == 124 && FindProcess("other") == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// Without a readable "stat" the command name is the "Name:" line of
// "status".
TEST(ProcessLookupTests, NameLineOfStatusWhenStatIsMissing) {
  REQUIRE_SANDBOX();
  const std::string proc = harness::ScratchDir("fakeproc");
  std::filesystem::create_directories(proc + "/125");
  harness::WriteFile(proc + "/125/status", "Umask:\t0022\nName:\tlpd\nState:\tS (sleeping)\n");
  const int status = harness::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(proc.c_str(), "/proc", nullptr, MS_BIND, nullptr) != 0) {
      return 10;
    }
    return FindProcess("lpd") == 125 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// A stand-in browser that records each argument on a line of its own.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    dir_ = harness::ScratchDir("browser");
    record_ = dir_ + "/record";
    program_ = dir_ + "/recorder";
    harness::WriteFile(program_,
                       "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " + record_ +
                           ".part\nmv " + record_ + ".part " + record_ + "\n",
                       0755);
    unsetenv("LUMIVEX_BROWSER");
    unsetenv("BROWSER");
    unsetenv("DISPLAY");
  }
  void TearDown() override {
    unsetenv("LUMIVEX_BROWSER");
    unsetenv("BROWSER");
    unsetenv("DISPLAY");
  }

  std::string Record() { return WaitForFile(record_); }

  std::string dir_, record_, program_;
};

TEST_F(BrowserTest, UrlReachesTheBrowserAsOneLiteralWord) {
  const std::string url = "http://h/a b?x=1&y=$(touch " + dir_ + "/pwned);`id`'\"\\";
  setenv("BROWSER", program_.c_str(), 1);
  EXPECT_EQ(OpenBrowser(url.c_str()), 0);
  EXPECT_EQ(Record(), "[" + url + "]\n");
  EXPECT_FALSE(harness::FileExists(dir_ + "/pwned"));
}

TEST_F(BrowserTest, PercentSInTheCommandIsReplacedLiterally) {
  const std::string url = "http://h/it's \"q\" $HOME";
  // Two "%s" take the URL; other conversions stay as written, whatever the
  // quoting around them.
  const std::string command = program_ + " %s %d%n '%s' \"%s\" %s";
  setenv("BROWSER", command.c_str(), 1);
  EXPECT_EQ(OpenBrowser(url.c_str()), 0);
  EXPECT_EQ(Record(), "[" + url + "]\n[%d%n]\n[" + url + "]\n[%s]\n[%s]\n");
}

TEST_F(BrowserTest, OwnVariableComesBeforeBrowser) {
  setenv("BROWSER", "/bin/false", 1);
  setenv("LUMIVEX_BROWSER", (program_ + " --new %s").c_str(), 1);
  EXPECT_EQ(OpenBrowser("http://h/"), 0);
  EXPECT_EQ(Record(), "[--new]\n[http://h/]\n");
}

// An empty variable names no browser: the next choice is taken.
TEST_F(BrowserTest, EmptyVariablesCountAsUnset) {
  setenv("LUMIVEX_BROWSER", "", 1);
  setenv("BROWSER", program_.c_str(), 1);
  EXPECT_EQ(OpenBrowser("http://h/1"), 0);
  EXPECT_EQ(Record(), "[http://h/1]\n");
  unlink(record_.c_str());
  const std::string bin = dir_ + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(program_, bin + "/lynx");
  ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
  setenv("BROWSER", "", 1);
  EXPECT_EQ(OpenBrowser("http://h/2"), 0);
  EXPECT_EQ(Record(), "[http://h/2]\n");
}

// A command line longer than 16 KiB reaches the browser whole.
TEST_F(BrowserTest, LongCommandLinesAreNotCut) {
  const std::string url = "http://h/" + std::string(20000, 'x') + "/end";
  setenv("BROWSER", (program_ + " %s").c_str(), 1);
  EXPECT_EQ(OpenBrowser(url.c_str()), 0);
  EXPECT_EQ(Record(), "[" + url + "]\n");
}

TEST_F(BrowserTest, KnownBrowsersAreFoundAlongPath) {
  const std::string bin = dir_ + "/bin";
  std::filesystem::create_directories(bin);
  ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
  // Without DISPLAY a terminal browser runs in the foreground.
  std::filesystem::copy_file(program_, bin + "/lynx");
  std::filesystem::copy_file(program_, bin + "/opera");
  EXPECT_EQ(OpenBrowser("http://h/'x"), 0);
  EXPECT_EQ(harness::ReadFile(record_), "[http://h/'x]\n");
  unlink(record_.c_str());
  // Under X the first X browser found runs in the background.
  setenv("DISPLAY", ":0", 1);
  EXPECT_EQ(OpenBrowser("http://h/'y"), 0);
  EXPECT_EQ(Record(), "[-newwindow]\n[http://h/'y]\n");
}

TEST_F(BrowserTest, BrowserGetsOnlyTheStandardStreams) {
  // Descriptors of this process that are not close-on-exec: a pipe, a file.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const int file = open(record_.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  unlink(record_.c_str());
  // In the foreground, and left running in the background as the known
  // browsers are.
  for (const char* after : {"", " &"}) {
    const std::string command = std::string(harness::FdListTool()) + " %s > " + record_ +
                                ".part && mv " + record_ + ".part " + record_ + after;
    setenv("BROWSER", command.c_str(), 1);
    EXPECT_EQ(OpenBrowser("http://h/"), 0);
    EXPECT_EQ(harness::ListedDescriptors(Record()), (std::vector<int>{0, 1, 2})) << command;
    unlink(record_.c_str());
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  close(file);
}

// The result is the shell's wait status, as system gives it, and the
// caller's signal dispositions are left as they were.
TEST_F(BrowserTest, ResultIsTheShellsWaitStatus) {
  struct sigaction before {};
  SetSignalHandler(SIGINT, [](int) {});
  sigaction(SIGINT, nullptr, &before);
  for (const char* command : {"true %s", "exit 3; : %s", "kill -TERM $$; : %s"}) {
    setenv("BROWSER", command, 1);
    const std::string line =
        std::string(command).replace(std::string(command).find("%s"), 2, "'http://h/'");
    EXPECT_EQ(OpenBrowser("http://h/"), system(line.c_str())) << command;
  }
  // A line that starts with "-" is a command, not options of the shell.
  setenv("BROWSER", "-x %s", 1);
  const int status = OpenBrowser("http://h/");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127) << status;
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags, before.sa_flags);
  SetSignalHandler(SIGINT, SIG_DFL);
}

std::string g_messages;
int Collect(const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  g_messages += text;
  return 0;
}

TEST_F(BrowserTest, NoBrowserIsReported) {
  ScopedEnv path("PATH", dir_.c_str());  // holds only "recorder"
  g_messages.clear();
  SetMessageHandler(Collect);
  EXPECT_EQ(OpenBrowser("http://h/"), -1);
  SetMessageHandler(nullptr);
  EXPECT_EQ(g_messages, "Unable to find a usable Web browser.\nURL: http://h/");
}

TEST(RemoveDirTests, RemovesEntriesOneLevelDeep) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("spool");
  harness::WriteFile(dir + "/a", "1");
  harness::WriteFile(dir + "/.hidden", "2");
  ASSERT_EQ(symlink("/etc/passwd", (dir + "/link").c_str()), 0);
  EXPECT_TRUE(RemoveDir(dir.c_str()));
  EXPECT_FALSE(harness::FileExists(dir));
  EXPECT_TRUE(harness::FileExists("/etc/passwd"));
  EXPECT_TRUE(RemoveDir(dir.c_str()));  // already gone
}

TEST(RemoveDirTests, FailuresAreReported) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("nested");
  std::filesystem::create_directories(dir + "/sub");
  harness::WriteFile(dir + "/file", "x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RemoveDir(dir.c_str()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unlink: Is a directory\n"), std::string::npos) << err;
  EXPECT_NE(err.find("rmdir: Directory not empty\n"), std::string::npos) << err;
  EXPECT_FALSE(harness::FileExists(dir + "/file"));
  EXPECT_TRUE(harness::FileExists(dir + "/sub"));

  // A directory that cannot be opened is a failure, not a success.
  const std::string closed = harness::ScratchDir("closed");
  harness::WriteFile(closed + "/keep", "x");
  chmod(closed.c_str(), 0700);
  const std::string out = harness::ScratchDir("out", true);
  const int status = harness::RunInChild(
      [&] {
        if (!freopen((out + "/err").c_str(), "w", stderr)) return 10;
        return RemoveDir(closed.c_str()) ? 1 : 0;
      },
      true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(harness::ReadFile(out + "/err"), "opendir: Permission denied\n");
  EXPECT_TRUE(harness::FileExists(closed + "/keep"));
}

// A link in the directory's place is not followed: what it leads to stays.
TEST(RemoveDirTests, LinkInItsPlaceIsRefused) {
  REQUIRE_SANDBOX();
  const std::string top = harness::ScratchDir("linked");
  mkdir((top + "/target").c_str(), 0755);
  harness::WriteFile(top + "/target/keep", "x");
  ASSERT_EQ(symlink((top + "/target").c_str(), (top + "/spool").c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RemoveDir((top + "/spool").c_str()));
  EXPECT_FALSE(RemoveDir((top + "/spool/").c_str()));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(harness::FileExists(top + "/target/keep"));
  EXPECT_EQ(harness::ListDir(top), (std::vector<std::string>{"spool", "target"}));
}

// Entries go from the directory that was opened, even when its name has
// been moved meanwhile; the name is removed only while it is still that
// directory.
TEST(RemoveDirTests, AtTheOpenedDirectoryOnly) {
  REQUIRE_SANDBOX();
  const std::string top = harness::ScratchDir("opened");
  mkdir((top + "/q").c_str(), 0755);
  harness::WriteFile(top + "/q/cfA001", "x");
  Fd parent(open(top.c_str(), O_RDONLY | O_DIRECTORY));
  Fd dir(open((top + "/q").c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(rename((top + "/q").c_str(), (top + "/moved").c_str()), 0);
  mkdir((top + "/q").c_str(), 0755);
  harness::WriteFile(top + "/q/cfA001", "other");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RemoveDirAt(parent.get(), "q", dir.get()));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(harness::ListDir(top + "/moved"), std::vector<std::string>{});
  EXPECT_EQ(harness::ReadFile(top + "/q/cfA001"), "other");
  // Still in its place, it goes.
  EXPECT_TRUE(RemoveDirAt(parent.get(), "moved", dir.get()));
  EXPECT_FALSE(harness::FileExists(top + "/moved"));
}

TEST(DirStackTests, TenLevelsComeBackInReverseOrder) {
  REQUIRE_SANDBOX();
  char start[4096];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  std::string path = harness::ScratchDir("stack");
  std::vector<std::string> dirs;
  for (int i = 0; i < 11; ++i) {
    path += "/" + std::string(static_cast<size_t>(i) * 20 + 1, static_cast<char>('a' + i));
    std::filesystem::create_directories(path);
    dirs.push_back(path);
  }
  testing::internal::CaptureStderr();
  for (int i = 0; i < 11; ++i) PushDir(dirs[static_cast<size_t>(i)].c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Too many curdirs. FIX IT!\n");
  EXPECT_EQ(std::filesystem::current_path(), dirs[9]);
  for (int i = 9; i >= 1; --i) {
    PopDir();
    EXPECT_EQ(std::filesystem::current_path(), dirs[static_cast<size_t>(i) - 1]);
  }
  PopDir();
  EXPECT_EQ(std::filesystem::current_path(), std::string(start));
  PopDir();  // empty: nothing happens
  EXPECT_EQ(std::filesystem::current_path(), std::string(start));
}

TEST(DirStackTests, FailedChangeIsReportedAndStillCounted) {
  REQUIRE_SANDBOX();
  char start[4096];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  testing::internal::CaptureStderr();
  PushDir("/no/such/dir");
  PushDir(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "chdir(push: /no/such/dir): No such file or directory\n");
  const std::string dir = harness::ScratchDir("popped");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  PopDir();
  EXPECT_EQ(std::filesystem::current_path(), std::string(start));
}

bool EchoOn(int fd) {
  termios settings{};
  tcgetattr(fd, &settings);
  return (settings.c_lflag & ECHO) != 0;
}

TEST(TtyTests, EchoOffAndBackAgain) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  termios settings{};
  ASSERT_EQ(tcgetattr(pty.slave(), &settings), 0);
  settings.c_lflag |= ECHO | ICANON;
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &settings), 0);

  // Nothing saved yet: restoring changes nothing.
  TtyRestore(pty.slave());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, settings.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&settings));

  TtyEchoOff(pty.slave());
  EXPECT_FALSE(EchoOn(pty.slave()));
  TtyRestore(pty.slave());
  EXPECT_TRUE(EchoOn(pty.slave()));

  testing::internal::CaptureStderr();
  TtyEchoOff(-1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tcgetattr: Bad file descriptor\n");
  TtyRestore(pty.slave());  // the last good record is still the one applied
  EXPECT_TRUE(EchoOn(pty.slave()));
}

}  // namespace
}  // namespace lumivex
