// Programs on a real pseudo-terminal: controlling terminal, window size,
// registry entry and exit status; and the pieces the runner is built from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "harness/descriptors.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "process_helpers.h"
#include "runtime/process.h"
#include "runtime/pty.h"

namespace {

// Waits until the child runs the program whose path ends so: its terminal is
// set up then, and what is typed is no longer lost to the hang-up.
bool WaitForExec(pid_t pid, const std::string& suffix) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  for (int i = 0; i < 100000; ++i) {
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    if (n > 0 && std::string(target, n).size() >= suffix.size() &&
        std::string(target, n).compare(n - suffix.size(), suffix.size(), suffix) == 0)
      return true;
    usleep(1000);
  }
  return false;
}

// Writes the text to the master, all of it.
void Type(int master, const std::string& text) {
  ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(PtyOpen, SmallNameBufferAllocatesNothing) {
  REQUIRE_SANDBOX();
  int master = -1, slave = -1;
  char name[64];
  const int before = harness::OpenDescriptorCount();
  errno = 0;
  EXPECT_EQ(lumivex::pty_open(&master, &slave, name, 63, nullptr, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(harness::OpenDescriptorCount(), before);
  EXPECT_EQ(lumivex::pty_open(nullptr, &slave, name, sizeof name, nullptr, nullptr), -1);
}

TEST(PtyOpen, NamesTheSlaveAndAppliesSettingsAndSize) {
  REQUIRE_SANDBOX();
  int master = -1, slave = -1;
  char name[64];
  termios settings{};
  cfmakeraw(&settings);
  cfsetospeed(&settings, B19200);
  winsize window{30, 100, 0, 0};
  ASSERT_EQ(lumivex::pty_open(&master, &slave, name, sizeof name, &settings, &window), 0);
  EXPECT_EQ(std::string(name), ttyname(slave));
  termios now{};
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B19200));
  winsize size{};
  ASSERT_EQ(ioctl(master, TIOCGWINSZ, &size), 0);
  EXPECT_EQ(size.ws_row, 30);
  EXPECT_EQ(size.ws_col, 100);
  close(master);
  close(slave);
}

TEST(RunOnPty, CatEchoesThroughTheTerminalAndIsRegistered) {
  REQUIRE_SANDBOX();
  pid_t pid = 0;
  const int master = lumivex::RunOnPty("/bin/cat", {"cat"}, &pid);
  ASSERT_GE(master, 0);
  ASSERT_GT(pid, 0);
  std::optional<lumivex::ChildProcess> record = lumivex::FindChild(pid);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "/bin/cat");
  ASSERT_TRUE(WaitForExec(pid, "/cat"));
  Type(master, "hello\n\x04");
  // The terminal's echo, then cat's copy.
  EXPECT_EQ(process_test::ReadToEnd(master), "hello\r\nhello\r\n");
  EXPECT_EQ(lumivex::WaitForChild(pid, false, 0), 0);
  close(master);
}

TEST(RunOnPty, ProgramRunsOnItsOwnControllingTerminal) {
  REQUIRE_SANDBOX();
  pid_t pid = 0;
  // Waits for a line, then reports its window size, its session and terminal
  // from /proc, whether /dev/tty opens, and ends with status 7.
  const int master = lumivex::RunOnPty("/bin/sh",
                                       {"sh", "-c",
                                        "echo ready; read x; stty size; echo \"pid $$\"; echo "
                                        "\"stat $(cut -d' ' -f6,7 /proc/$$/stat)\"; "
                                        "exec 3<>/dev/tty && echo ctty-ok; exit 7"},
                                       &pid);
  ASSERT_GE(master, 0);
  ASSERT_EQ(lumivex::SetPtyWindowSize(master, 24, 80, 0, 0), 0);
  char ready[7] = {};
  ASSERT_EQ(read(master, ready, 7), 7);
  ASSERT_STREQ(std::string(ready, 7).c_str(), "ready\r\n");
  Type(master, "go\n");
  const std::string out = process_test::ReadToEnd(master);
  EXPECT_NE(out.find("24 80\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pid " + std::to_string(pid) + "\r\n"), std::string::npos) << out;
  // A session of its own (the session id is its pid) with a terminal.
  const size_t stat = out.find("stat ");
  ASSERT_NE(stat, std::string::npos) << out;
  std::istringstream fields(out.substr(stat + 5));
  long session = 0, tty = 0;
  fields >> session >> tty;
  EXPECT_EQ(session, pid);
  EXPECT_NE(tty, 0);
  EXPECT_NE(out.find("ctty-ok"), std::string::npos) << out;
  EXPECT_EQ(lumivex::WaitForChild(pid, false, 0), 7);
  close(master);
}

// The program holds its terminal as its three streams and nothing else: not
// the master of another program's terminal, not a stray descriptor.
TEST(RunOnPty, ProgramHoldsOnlyItsOwnTerminal) {
  REQUIRE_SANDBOX();
  pid_t first_pid = 0;
  const int first = lumivex::RunOnPty("/bin/cat", {"cat"}, &first_pid);
  ASSERT_GE(first, 0);
  const int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  pid_t pid = 0;
  const int master = lumivex::RunOnPty(harness::FdListTool(), {"fd-list"}, &pid);
  ASSERT_GE(master, 0);
  const std::string listing = process_test::ReadToEnd(master);
  EXPECT_EQ(harness::ListedDescriptors(listing), (std::vector<int>{0, 1, 2})) << listing;
  EXPECT_EQ(lumivex::WaitForChild(pid, false, 0), 0);
  close(master);
  close(stray);
  close(first);  // cat is hung up
  lumivex::WaitForChild(first_pid, false, 0);
}

TEST(PtyOpen, BothEndsAreCloseOnExec) {
  REQUIRE_SANDBOX();
  int master = -1, slave = -1;
  char name[64];
  ASSERT_EQ(lumivex::pty_open(&master, &slave, name, sizeof name, nullptr, nullptr), 0);
  EXPECT_EQ(fcntl(master, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(slave, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  close(master);
  close(slave);
}

TEST(RunOnPty, ProgramThatCannotRunReportsOnItsTerminal) {
  REQUIRE_SANDBOX();
  pid_t pid = 0;
  const int master = lumivex::RunOnPty("/nonexistent/prog", {"prog"}, &pid);
  ASSERT_GE(master, 0);
  EXPECT_EQ(process_test::ReadToEnd(master),
            "execv(/nonexistent/prog): No such file or directory\r\n");
  EXPECT_EQ(lumivex::WaitForChild(pid, false, 0), 1);
  close(master);
}

TEST(PtyControllingTty, SlaveThatCannotBeReopenedFails) {
  REQUIRE_SANDBOX();
  // After the hang-up the old descriptor is dead; without a fresh one the
  // set-up fails instead of leaving the program on it.
  const std::string err = harness::ScratchDir("pty") + "/err";
  const int status = harness::RunInChild([&] {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) return 9;
    int master = -1, slave = -1;
    char name[64];
    if (lumivex::pty_open(&master, &slave, name, sizeof name, nullptr, nullptr) < 0) return 10;
    const int old = slave;
    if (lumivex::pty_make_controlling_tty(&slave, "/nonexistent/pts/0") != -1) return 11;
    if (slave != old) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // It fails at the reopen, not later at the check of /dev/tty.
  const std::string report = harness::ReadFile(err);
  EXPECT_EQ(report.rfind("open(slave): No such file or directory\n", 0), 0u) << report;
  EXPECT_EQ(report.find("open(/dev/tty)"), std::string::npos) << report;
  EXPECT_EQ(lumivex::pty_make_controlling_tty(nullptr, "/dev/pts/0"), -1);
  int negative = -1;
  EXPECT_EQ(lumivex::pty_make_controlling_tty(&negative, "/dev/pts/0"), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(PtyWindowSize, NegativeOrOversizedValuesAreRefused) {
  REQUIRE_SANDBOX();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct Case {
    int rows, columns, x, y, result;
  };
  for (const Case& c :
       {Case{-1, 80, 0, 0, -1}, Case{24, -80, 0, 0, -1}, Case{24, 80, 0, -1, -1},
        Case{70000, 80, 0, 0, -1}, Case{24, 80, 0, 0, 0}, Case{65535, 1, 640, 480, 0}}) {
    errno = 0;
    EXPECT_EQ(lumivex::SetPtyWindowSize(master, c.rows, c.columns, c.x, c.y), c.result)
        << c.rows << "x" << c.columns;
    if (c.result < 0) {
      EXPECT_EQ(errno, EINVAL);
      continue;
    }
    winsize size{};
    ASSERT_EQ(ioctl(slave, TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_row, c.rows);
    EXPECT_EQ(size.ws_col, c.columns);
    EXPECT_EQ(size.ws_xpixel, c.x);
    EXPECT_EQ(size.ws_ypixel, c.y);
  }
  close(master);
  close(slave);
}

TEST(CopyStringBounded, CopiesWhatFitsAndGivesTheFullLength) {
  char buffer[16] = "untouched";
  EXPECT_EQ(lumivex::CopyStringBounded(buffer, "/dev/pts/12", 8), 11u);
  EXPECT_STREQ(buffer, "/dev/pt");
  EXPECT_EQ(lumivex::CopyStringBounded(buffer, "/dev/pts/12", 12), 11u);
  EXPECT_STREQ(buffer, "/dev/pts/12");
  EXPECT_EQ(lumivex::CopyStringBounded(buffer, "abc", 0), 3u);
  EXPECT_STREQ(buffer, "/dev/pts/12");
  EXPECT_EQ(lumivex::CopyStringBounded(buffer, "", 1), 0u);
  EXPECT_STREQ(buffer, "");
}

// Slave ownership, with the group and user databases of a private /etc.
class PtySlaveOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    name_ = ttyname(slave_);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  struct stat Stat() {
    struct stat st {};
    EXPECT_EQ(stat(name_.c_str(), &st), 0);
    return st;
  }
  int master_ = -1, slave_ = -1;
  std::string name_;
};

TEST_F(PtySlaveOwnerTest, UserAndTtyGroupWithMode0620) {
  harness::WriteFile("/etc/group", "root:x:0:\ntty:x:5:\n");
  harness::WriteFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
  EXPECT_EQ(lumivex::ReadTtyGroupId(), 5);
  ASSERT_EQ(lumivex::SetPtySlaveOwner(name_.c_str(), 1234), 0);
  struct stat st = Stat();
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5u);
  EXPECT_EQ(st.st_mode & 0777, 0620u);
  // Already so: nothing to change.
  EXPECT_EQ(lumivex::SetPtySlaveOwner(name_.c_str(), 1234), 0);
  EXPECT_EQ(Stat().st_ctime, st.st_ctime);
}

TEST_F(PtySlaveOwnerTest, WithoutTtyGroupOthersStillCannotWrite) {
  harness::WriteFile("/etc/group", "root:x:0:\nstaff:x:50:\n");
  harness::WriteFile("/etc/passwd",
                     "root:x:0:0:root:/root:/bin/sh\nann:x:1234:50:Ann:/home/ann:/bin/sh\n");
  EXPECT_EQ(lumivex::ReadTtyGroupId(), -1);
  ASSERT_EQ(lumivex::SetPtySlaveOwner(name_.c_str(), 1234), 0);
  struct stat st = Stat();
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 50u);
  EXPECT_EQ(st.st_mode & 0777, 0620u);
}

TEST_F(PtySlaveOwnerTest, UserGroupComesFromTheUserDatabase) {
  // A commented-out line is no entry.
  harness::WriteFile("/etc/passwd",
                     "#old:x:1234:99:old:/:/bin/sh\nann:x:1234:50:Ann:/home/ann:/bin/sh\n");
  EXPECT_EQ(lumivex::ReadUserGroupId(1234), 50);
  EXPECT_EQ(lumivex::ReadUserGroupId(4321), -1);
}

TEST_F(PtySlaveOwnerTest, ResetGivesTheSlaveBackToRootAlone) {
  ASSERT_EQ(chown(name_.c_str(), 1234, 5), 0);
  ASSERT_EQ(lumivex::ResetPtySlave(name_.c_str()), 0);
  struct stat st = Stat();
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  errno = 0;
  EXPECT_EQ(lumivex::ResetPtySlave(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(lumivex::SetPtySlaveOwner("/nonexistent/pts/9", 1234), -1);
}

}  // namespace
