// Watcher processes: ending slow children, the descriptor released when a
// watched child is killed, and what the watchers hold and leave behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "harness/sandbox.h"
#include "process_helpers.h"
#include "runtime/process.h"
#include "runtime/signals.h"

namespace {

using lumivex::WaitForChild;
using lumivex::WatchChild;
using process_test::IsOpen;
using process_test::Pipe;
using process_test::ReadToEnd;
using process_test::Stopwatch;

class WatchChildTest : public process_test::ProcessTest {};

// One child ends on SIGTERM; the other ignores it and gets SIGKILL 5 seconds
// later. The watchers are registered under the child's name and linked both ways.
TEST_F(WatchChildTest, EndsChildrenWithSigtermThenSigkill) {
  pid_t polite = StartShell("exec sleep 30");
  pid_t stubborn = StartShell("trap '' TERM; exec sleep 30");
  usleep(100000);  // the trap is set before the time starts
  Stopwatch clock;
  ASSERT_EQ(WatchChild(polite, 1, 0), 1);
  ASSERT_EQ(WatchChild(stubborn, 1, 0), 1);

  std::optional<lumivex::ChildProcess> watched = lumivex::FindChild(polite);
  ASSERT_TRUE(watched);
  ASSERT_GT(watched->linked_pid, 0);
  std::optional<lumivex::ChildProcess> watcher = lumivex::FindChild(watched->linked_pid);
  ASSERT_TRUE(watcher);
  EXPECT_EQ(watcher->name, "/bin/sh watcher of " + std::to_string(polite));
  EXPECT_EQ(watcher->linked_pid, polite);
  EXPECT_EQ(watcher->flags, lumivex::kChildWatcher);
  EXPECT_EQ(lumivex::ChildCount(), 4);

  EXPECT_EQ(WaitForChild(polite, false, 0), -115);
  EXPECT_GT(clock.Seconds(), 0.9);
  EXPECT_LT(clock.Seconds(), 2.5);
  EXPECT_EQ(WaitForChild(stubborn, false, 0), -109);
  EXPECT_GT(clock.Seconds(), 1.9);
  EXPECT_LT(clock.Seconds(), 4.0);

  lumivex::ReapWatchers();
  EXPECT_EQ(lumivex::ChildCount(), 0);
}

TEST_F(WatchChildTest, NothingToWatchStartsNoWatcher) {
  pid_t done = StartShell("exit 0");
  EXPECT_EQ(WaitForChild(done, false, 0), 0);
  EXPECT_EQ(WatchChild(done, 1, 0), 1);  // no record
  EXPECT_EQ(WatchChild(0, 1, 0), 1);
  EXPECT_EQ(WatchChild(-1, 1, 0), 1);
  pid_t exited = StartShell("exit 0");
  Stopwatch clock;
  while (lumivex::ChildExited(exited) == 0 && clock.Seconds() < 5) usleep(10000);
  EXPECT_EQ(WatchChild(exited, 1, 0), 1);  // already exited
  EXPECT_EQ(lumivex::ChildCount(), 1);
  EXPECT_EQ(WaitForChild(exited, false, 0), 0);
}

// The reader of a killed child's pipe is released even while another process
// (here a grandchild) still holds the pipe's write end; the descriptor's
// number stays valid for its owner, who closes it as usual.
TEST_F(WatchChildTest, KilledChildReleasesTheReaderWithoutTakingTheNumber) {
  Pipe out;
  pid_t pid = StartShell("sleep 3 2>/dev/null & exec sleep 30", out.write_end);
  ASSERT_EQ(WatchChild(pid, 1, out.read_end), 1);
  Stopwatch clock;
  bool ended = false;
  ReadToEnd(out.read_end, 8000, &ended);
  EXPECT_TRUE(ended);
  EXPECT_LT(clock.Seconds(), 2.5);  // not when the grandchild lets go
  EXPECT_TRUE(IsOpen(out.read_end));
  EXPECT_EQ(close(out.read_end), 0);
  EXPECT_EQ(WaitForChild(pid, false, 0), -115);
}

// The owner closed the descriptor and the number now belongs to something
// else: the death of the watched child must not touch it.
TEST_F(WatchChildTest, ReusedDescriptorNumberIsLeftAlone) {
  REQUIRE_SANDBOX();
  Pipe out;
  pid_t pid = StartShell("exec sleep 30", out.write_end);
  const int number = out.read_end;
  ASSERT_EQ(WatchChild(pid, 1, number), 1);
  close(number);
  const std::string path = harness::ScratchDir("watch") + "/file";
  harness::WriteFile(path, "mine");
  int reused = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(reused, number);
  // Collected by the handler, which is where the descriptor would be touched.
  Stopwatch clock;
  while (lumivex::ChildExited(pid) == 0 && clock.Seconds() < 5) usleep(10000);
  ASSERT_EQ(lumivex::ChildExited(pid), 1);
  EXPECT_EQ(WaitForChild(pid, false, 0), -115);
  struct stat by_fd, by_path;
  ASSERT_EQ(fstat(reused, &by_fd), 0);
  ASSERT_EQ(stat(path.c_str(), &by_path), 0);
  EXPECT_EQ(by_fd.st_ino, by_path.st_ino);
  close(reused);
}

// A child that ends by itself leaves its descriptor to the owner untouched.
TEST_F(WatchChildTest, ChildEndingNormallyKeepsItsDescriptor) {
  Pipe out;
  struct stat before;
  ASSERT_EQ(fstat(out.read_end, &before), 0);
  pid_t pid = StartShell("echo done", out.write_end);
  ASSERT_EQ(WatchChild(pid, 5, out.read_end), 1);
  EXPECT_EQ(ReadToEnd(out.read_end), "done\n");
  EXPECT_EQ(WaitForChild(pid, false, 0), 0);
  struct stat after;
  ASSERT_EQ(fstat(out.read_end, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  close(out.read_end);
}

// A watcher holds none of the parent's descriptors, so a pipe the parent
// closes ends for its reader at once; and once its child is gone the watcher
// goes too, without waiting for its time-out.
TEST_F(WatchChildTest, WatcherHoldsNoDescriptorsAndEndsWithItsChild) {
  pid_t pid = StartShell("exec sleep 30");
  Pipe unrelated;  // made after the child, so only the watcher could inherit it
  ASSERT_EQ(WatchChild(pid, 20, 0), 1);
  close(unrelated.write_end);
  bool ended = false;
  Stopwatch clock;
  ReadToEnd(unrelated.read_end, 2000, &ended);
  EXPECT_TRUE(ended);
  EXPECT_LT(clock.Seconds(), 1.0);
  close(unrelated.read_end);

  kill(pid, SIGKILL);
  EXPECT_EQ(WaitForChild(pid, false, 0), -109);
  Stopwatch reap;
  lumivex::ReapWatchers();
  EXPECT_LT(reap.Seconds(), 1.5);
  EXPECT_EQ(lumivex::ChildCount(), 0);
}

// Whether pid runs: an orphan that has ended may stay a zombie of init.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// A child that leads a process group of its own is ended together with what
// it started, whether it waits for that or has already left it behind
// holding its pipe.
TEST_F(WatchChildTest, AGroupLeaderIsEndedWithItsGroup) {
  for (const char* script : {"sleep 30 & echo $!; wait", "sleep 30 & echo $!"}) {
    SCOPED_TRACE(script);
    Pipe out;
    pid_t pid = 0;
    ASSERT_EQ(lumivex::ExecProgram(
                  {.path = "/bin/sh", .out = out.write_end, .pid_out = &pid, .own_group = true},
                  {"-c", script}),
              0);
    ASSERT_EQ(WatchChild(pid, 1, out.read_end), 1);
    bool ended = false;
    const std::string started = ReadToEnd(out.read_end, 8000, &ended);
    EXPECT_TRUE(ended);
    close(out.read_end);
    WaitForChild(pid, false, 0);
    ASSERT_FALSE(started.empty());
    const pid_t grandchild = std::stoi(started);
    for (int i = 0; i < 500 && Running(grandchild); ++i) usleep(10000);
    EXPECT_FALSE(Running(grandchild));
    if (Running(grandchild)) kill(grandchild, SIGKILL);
    lumivex::ReapWatchers();
  }
}

// A child that has ended but is not collected yet (a zombie) still answers
// kill(pid, 0); the watcher must see that it has ended and go at once
// instead of waiting out its time and signalling a process that is gone.
TEST_F(WatchChildTest, WatcherSeesAnUncollectedChildEnd) {
  lumivex::SignalHandlerFn previous = lumivex::SetSignalHandler(SIGCHLD, SIG_DFL);
  pid_t pid = StartShell("sleep 0.2");
  ASSERT_EQ(WatchChild(pid, 3, 0), 1);
  const pid_t watcher = lumivex::FindChild(pid)->linked_pid;
  usleep(800000);
  char watcher_state = '?';
  for (const process_test::ProcInfo& child : process_test::ChildrenOfThisProcess()) {
    if (child.pid == watcher) watcher_state = child.state;
  }
  EXPECT_EQ(watcher_state, 'Z');
  lumivex::SetSignalHandler(SIGCHLD, previous);
  EXPECT_EQ(WaitForChild(pid, false, 0), 0);
  lumivex::ReapWatchers();
  EXPECT_EQ(lumivex::ChildCount(), 0);
}

}  // namespace
