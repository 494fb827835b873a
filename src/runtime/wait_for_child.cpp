// Waiting for children with exit-status-style results.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "runtime/process.h"
#include "runtime/process_internal.h"
#include "runtime/signals.h"

namespace lumivex {

namespace {

using process_internal::NowMs;

int64_t g_kill_grace_ms = 5000;

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSTOPPED(status)) return 0;
  if (WIFSIGNALED(status)) return -100 - WTERMSIG(status);
  return 0;
}

// Ends a child that outlived its time-out: SIGTERM once, SIGKILL after the
// grace period. Called while SIGCHLD is at its default, right after waitpid
// saw the child still there, so the pid cannot have been collected and reused.
struct TimeoutEnforcer {
  pid_t pid;
  int64_t limit_ms;
  int64_t started_ms;
  int64_t term_sent_ms = -1;
  bool kill_sent = false;

  void Check(int64_t now) {
    if (kill_sent) return;
    if (term_sent_ms < 0) {
      if (now - started_ms <= limit_ms) return;
      if (kill(pid, SIGTERM) < 0) perror("kill");
      term_sent_ms = now;
    } else if (now - term_sent_ms >= g_kill_grace_ms) {
      if (kill(pid, SIGKILL) < 0) perror("kill");
      kill_sent = true;
    }
  }
};

}  // namespace

int64_t KillGraceMs() { return g_kill_grace_ms; }
void SetKillGraceMs(int64_t ms) { g_kill_grace_ms = ms; }

namespace {

// The waiting loop of WaitForChild and WaitForChildUntil. still_running(now)
// is called while SIGCHLD is at its default, right after waitpid saw the
// child still there, so the pid cannot have been collected and reused.
int WaitLoop(pid_t pid, bool no_hang, const std::function<void(int64_t)>& still_running) {
  // Negative ids name process groups to waitpid and kill; never ours to wait for.
  if (pid < 0) return -100;

  int status = 0;
  if (process_internal::TakeExitedStatus(pid, &status)) return DecodeStatus(status);

  for (;;) {
    CallIdleCallback();
    SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
    pid_t got = waitpid(pid, &status, no_hang ? WNOHANG : 0);
    int wait_errno = errno;
    if (got == 0) still_running(NowMs());
    SetSignalHandler(SIGCHLD, previous);

    if (got > 0) {
      RemoveChild(pid);
      break;
    }
    if (got < 0 && wait_errno == ECHILD) {
      // The handler may have collected it meanwhile; otherwise it is not ours.
      bool known = process_internal::TakeExitedStatus(pid, &status);
      RemoveChild(pid);
      if (!known) return -100;
      break;
    }
    if (got < 0 && wait_errno != EINTR) {
      errno = wait_errno;
      perror("WaitForChild: waitpid");
      return -200;
    }
    if (got == 0) process_internal::PauseBetweenPolls();
  }
  return DecodeStatus(status);
}

}  // namespace

int WaitForChild(pid_t pid, bool no_hang, int timeout) {
  if (timeout > 0) no_hang = true;
  if (pid == 0) return 0;
  const int64_t registered = pid > 0 ? process_internal::RegisteredAtMs(pid) : -1;
  TimeoutEnforcer enforcer{pid, static_cast<int64_t>(timeout) * 1000,
                           registered >= 0 ? registered : NowMs()};
  return WaitLoop(pid, no_hang, [&](int64_t now) {
    if (timeout > 0) enforcer.Check(now);
  });
}

int WaitForChildUntil(pid_t pid, const std::function<bool()>& out_of_time, bool* killed) {
  *killed = false;
  if (pid == 0) return 0;
  return WaitLoop(pid, true, [&](int64_t) {
    if (*killed || !out_of_time()) return;
    // The child is not collected yet: its pid, and the id of the group it
    // leads, are still its own.
    const pid_t target = getpgid(pid) == pid ? -pid : pid;
    if (kill(target, SIGKILL) < 0) perror("kill");
    *killed = true;
  });
}

int WaitForAllChildren() {
  ReapWatchers();
  const int count = ChildCount();
  if (count <= 0) return count;
  std::vector<pid_t> waited;
  for (;;) {
    pid_t next = 0;
    // The waits free records, so each round starts from the head again.
    for (pid_t candidate : process_internal::RunningPids()) {
      if (std::find(waited.begin(), waited.end(), candidate) == waited.end()) {
        next = candidate;
        break;
      }
    }
    if (next == 0) break;
    waited.push_back(next);
    WaitForChild(next, false, 0);
  }
  return count;
}

}  // namespace lumivex
