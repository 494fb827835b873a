// Waiting for children: results, time-outs, the registry walk, the idle
// callback, and that nothing is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "process_helpers.h"
#include "runtime/process.h"
#include "runtime/signals.h"

namespace {

using lumivex::ChildExited;
using lumivex::ExecProgram;
using lumivex::WaitForChild;
using process_test::ChildrenOfThisProcess;
using process_test::Pipe;
using process_test::ReadToEnd;
using process_test::Stopwatch;

class WaitForChildTest : public process_test::ProcessTest {};

TEST_F(WaitForChildTest, ExitCodesAndSignalDeaths) {
  struct Case {
    const char* script;
    int expected;
  };
  for (Case c :
       {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"exit 255", 255}, Case{"kill -KILL $$", -109},
        Case{"kill -TERM $$", -115}, Case{"kill -USR1 $$", -110}}) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(ExecProgram({.path = "/bin/sh", .wait = true}, {"-c", c.script}), c.expected);
    pid_t pid = StartShell(c.script);
    EXPECT_EQ(WaitForChild(pid, false, 0), c.expected);
    EXPECT_EQ(lumivex::FindChild(pid), std::nullopt);
  }
}

TEST_F(WaitForChildTest, PidZeroReturnsAtOnce) {
  Stopwatch clock;
  EXPECT_EQ(WaitForChild(0, false, 0), 0);
  EXPECT_EQ(WaitForChild(0, true, 5), 0);
  EXPECT_LT(clock.Seconds(), 0.5);
}

// A pid that is not this process's child must never decode a status that
// nothing has set (it read as success, 0), and negative ids, which name
// process groups to waitpid and kill, must not wait for some other child.
TEST_F(WaitForChildTest, NotAChildGivesMinus100) {
  pid_t running = StartShell("exec sleep 5");
  Stopwatch clock;
  EXPECT_EQ(WaitForChild(getppid(), false, 0), -100);  // exists, not ours
  EXPECT_EQ(WaitForChild(1, true, 0), -100);
  EXPECT_EQ(WaitForChild(-1, false, 0), -100);
  EXPECT_EQ(WaitForChild(-running, false, 0), -100);
  EXPECT_EQ(WaitForChild(INT_MIN, false, 0), -100);
  EXPECT_LT(clock.Seconds(), 1.0);
  EXPECT_EQ(ChildExited(running), 0);  // still running, still registered

  // A child already collected and removed: no process, nothing known.
  pid_t gone = StartShell("exit 4");
  EXPECT_EQ(WaitForChild(gone, false, 0), 4);
  EXPECT_EQ(WaitForChild(gone, false, 0), -100);
  // A registered pid whose process is not ours either.
  lumivex::AddChild(getppid(), "parent");
  EXPECT_EQ(WaitForChild(getppid(), false, 0), -100);
  EXPECT_EQ(lumivex::FindChild(getppid()), std::nullopt);

  kill(running, SIGKILL);
  EXPECT_EQ(WaitForChild(running, false, 0), -109);
}

TEST_F(WaitForChildTest, ChildCollectedByTheHandlerIsFoundInTheRegistry) {
  pid_t pid = StartShell("exit 7");
  Stopwatch clock;
  while (ChildExited(pid) == 0 && clock.Seconds() < 5) usleep(10000);
  ASSERT_EQ(ChildExited(pid), 1);
  std::optional<lumivex::ChildProcess> record = lumivex::FindChild(pid);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "/bin/sh");
  EXPECT_TRUE(WIFEXITED(record->status));
  EXPECT_EQ(WaitForChild(pid, false, 0), 7);
  EXPECT_EQ(lumivex::FindChild(pid), std::nullopt);
}

// Children that end while SIGCHLD is blocked raise one signal between them;
// every one of them is collected, none stays a zombie.
TEST_F(WaitForChildTest, MergedSignalsCollectEveryChild) {
  std::vector<pid_t> pids;
  sigset_t block, saved;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &saved);
  for (int i = 0; i < 4; ++i) pids.push_back(StartShell("exit 9"));
  usleep(500000);  // all of them end meanwhile
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  for (pid_t pid : pids) EXPECT_EQ(ChildExited(pid), 1) << pid;
  for (const process_test::ProcInfo& child : ChildrenOfThisProcess()) {
    EXPECT_NE(child.state, 'Z') << child.pid;
  }
  for (pid_t pid : pids) EXPECT_EQ(WaitForChild(pid, false, 0), 9);
}

// A child that ends while another wait holds SIGCHLD at its default sends a
// signal nobody sees; it is collected when the handler comes back.
TEST_F(WaitForChildTest, ChildEndingDuringAnotherWaitIsNotLeftAZombie) {
  pid_t quick = StartShell("sleep 0.1; exit 4");
  EXPECT_EQ(ExecProgram({.path = "/bin/sh", .wait = true}, {"-c", "sleep 0.6"}), 0);
  EXPECT_EQ(ChildExited(quick), 1);
  for (const process_test::ProcInfo& child : ChildrenOfThisProcess()) {
    EXPECT_NE(child.pid, quick) << "state " << child.state;
  }
  EXPECT_EQ(WaitForChild(quick, false, 0), 4);
}

// Children that other code forks and waits for are its own business.
TEST_F(WaitForChildTest, HandlerLeavesUnregisteredChildrenToTheirOwner) {
  pid_t registered = StartShell("exec sleep 5");
  pid_t foreign = fork();
  ASSERT_GE(foreign, 0);
  if (foreign == 0) _exit(5);
  usleep(300000);
  int status = 0;
  ASSERT_EQ(waitpid(foreign, &status, 0), foreign);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  kill(registered, SIGKILL);
  EXPECT_EQ(WaitForChild(registered, false, 0), -109);
}

int g_idle_calls = 0;
void CountIdle() { ++g_idle_calls; }

// Polling runs the idle callback between polls but sleeps briefly, so that
// a wait does not keep a processor busy.
TEST_F(WaitForChildTest, NoHangPollsWithIdleCallbackWithoutSpinning) {
  lumivex::SetIdleCallback(CountIdle);
  g_idle_calls = 0;
  pid_t pid = StartShell("sleep 0.8; exit 6");
  const double cpu = process_test::CpuSeconds();
  Stopwatch clock;
  EXPECT_EQ(WaitForChild(pid, true, 0), 6);
  EXPECT_GE(clock.Seconds(), 0.5);
  EXPECT_GE(g_idle_calls, 10);
  EXPECT_LT(process_test::CpuSeconds() - cpu, 0.3);
}

TEST_F(WaitForChildTest, IdleSleepCallsTheCallbackWithoutSpinning) {
  lumivex::SetIdleCallback(CountIdle);
  g_idle_calls = 0;
  const double cpu = process_test::CpuSeconds();
  Stopwatch clock;
  lumivex::IdleSleep(1);
  EXPECT_GE(clock.Seconds(), 0.99);
  EXPECT_LT(clock.Seconds(), 1.5);
  EXPECT_GE(g_idle_calls, 20);
  EXPECT_LT(process_test::CpuSeconds() - cpu, 0.3);

  g_idle_calls = 0;
  lumivex::IdleSleep(0);
  EXPECT_EQ(g_idle_calls, 0);
  lumivex::SetIdleCallback(nullptr);
  lumivex::CallIdleCallback();  // none set: nothing happens
  EXPECT_EQ(g_idle_calls, 0);
}

TEST_F(WaitForChildTest, TimeOutSendsSigterm) {
  pid_t pid = StartShell("exec sleep 30");
  Stopwatch clock;
  EXPECT_EQ(WaitForChild(pid, false, 1), -115);
  EXPECT_GT(clock.Seconds(), 0.9);
  EXPECT_LT(clock.Seconds(), 3.0);
}

// A child that ignores SIGTERM gets it once, then SIGKILL after the grace
// period, instead of a stream of SIGTERMs and a wait without end.
TEST_F(WaitForChildTest, TimeOutSendsSigtermOnceThenSigkill) {
  Pipe report;
  pid_t pid = StartShell("trap 'n=$((n+1)); echo TERM $n >&2' TERM; while :; do sleep 0.05; done",
                         0, report.write_end);
  Stopwatch clock;
  EXPECT_EQ(WaitForChild(pid, true, 1), -109);
  EXPECT_GT(clock.Seconds(), 1.9);
  EXPECT_LT(clock.Seconds(), 4.5);
  EXPECT_EQ(ReadToEnd(report.read_end, 3000), "TERM 1\n");
  close(report.read_end);
}

TEST_F(WaitForChildTest, WaitForAllChildrenWaitsForEachAndCountsThem) {
  EXPECT_EQ(lumivex::WaitForAllChildren(), 0);
  pid_t first = StartShell("sleep 0.3");
  pid_t second = StartShell("sleep 0.5");
  Stopwatch clock;
  EXPECT_EQ(lumivex::WaitForAllChildren(), 2);
  EXPECT_GE(clock.Seconds(), 0.4);
  EXPECT_TRUE(process_test::ChildrenOfThisProcess().empty());
  // The newest is waited for first; the other ended meanwhile, was collected
  // by the handler and keeps its status until asked.
  EXPECT_EQ(WaitForChild(second, false, 0), -100);
  EXPECT_EQ(WaitForChild(first, false, 0), 0);
  EXPECT_EQ(lumivex::ChildCount(), 0);
}

TEST_F(WaitForChildTest, RegistryRecordsAndRemoval) {
  EXPECT_EQ(ChildExited(4242424), 1);  // no record
  lumivex::RegisterChild(4242424, "tool", 0);
  lumivex::RegisterChild(4242425, "tool watcher of 4242424", 4242424);
  EXPECT_EQ(lumivex::ChildCount(), 2);
  std::optional<lumivex::ChildProcess> watcher = lumivex::FindChild(4242425);
  ASSERT_TRUE(watcher);
  EXPECT_EQ(watcher->flags, lumivex::kChildWatcher);
  EXPECT_EQ(watcher->linked_pid, 4242424);
  EXPECT_EQ(watcher->status, 0);
  EXPECT_NEAR(static_cast<double>(watcher->start_time), static_cast<double>(time(nullptr)), 2);
  std::optional<lumivex::ChildProcess> tool = lumivex::FindChild(4242424);
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->flags, 0);
  EXPECT_EQ(ChildExited(4242424), 0);
  lumivex::RemoveChild(4242424);
  EXPECT_EQ(lumivex::ChildCount(), 1);  // the watcher has not exited
  lumivex::RemoveChild(4242425);
  EXPECT_EQ(lumivex::ChildCount(), 0);
}

}  // namespace
