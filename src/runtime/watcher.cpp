// Watcher processes that end children which outlive their time.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "runtime/handles.h"
#include "runtime/process.h"
#include "runtime/process_internal.h"
#include "runtime/signals.h"

namespace lumivex {

namespace {

using process_internal::NowMs;

constexpr int64_t kKillWaitMs = 1000;

// The watched child, preferably through a pidfd: it reports the child's end
// even while it is a zombie and never signals a process that reused its pid.
// A child that leads its own process group is watched and ended with the
// whole group, so that nothing it started outlives its time holding a pipe.
class Watched {
 public:
  Watched(pid_t pid, int pidfd, bool group) : pid_(pid), pidfd_(pidfd), group_(group) {}

  // True when the child (and its group) ended within ms.
  bool EndsWithin(int64_t ms) const {
    const int64_t deadline = NowMs() + ms;
    for (;;) {
      if (Gone()) return true;
      const int64_t left = deadline - NowMs();
      if (left <= 0) return false;
      if (pidfd_ >= 0 && !LeaderGone()) {
        pollfd entry{pidfd_, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return Gone();
      } else {
        // A group has no descriptor to wait on: it is polled.
        const int64_t step = group_ ? kGroupPollMs : 1000;
        usleep(static_cast<useconds_t>(std::min(left, step)) * 1000);
      }
    }
  }

  void Send(int signal_number) const {
    // While any member is left the group's id cannot be reused.
    if (group_ && kill(-pid_, signal_number) == 0) return;
    if (pidfd_ >= 0) {
      syscall(SYS_pidfd_send_signal, pidfd_, signal_number, nullptr, 0);
    } else {
      kill(pid_, signal_number);
    }
  }

 private:
  bool LeaderGone() const {
    if (pidfd_ >= 0) {
      pollfd entry{pidfd_, POLLIN, 0};
      return poll(&entry, 1, 0) > 0;
    }
    return kill(pid_, 0) < 0;
  }
  // The group counts its members until they are collected, its leader too.
  bool Gone() const { return LeaderGone() && (!group_ || GroupGone()); }
  bool GroupGone() const { return kill(-pid_, 0) < 0 && errno == ESRCH; }

  static constexpr int64_t kGroupPollMs = 20;
  pid_t pid_;
  int pidfd_;
  bool group_;
};

[[noreturn]] void RunWatcher(pid_t pid, int pidfd, bool group, int seconds, int descriptor) {
  if (descriptor > 0 && close(descriptor) < 0) perror("close");
  // Hold nothing of the parent's: a pipe end kept here would delay another
  // reader's end of file until the watcher is gone.
  CloseOtherDescriptors(pidfd);

  Watched child(pid, pidfd, group);
  if (child.EndsWithin(static_cast<int64_t>(seconds) * 1000)) _exit(0);
  child.Send(SIGTERM);
  if (child.EndsWithin(KillGraceMs())) _exit(0);
  child.Send(SIGKILL);
  child.EndsWithin(kKillWaitMs);
  _exit(0);
}

}  // namespace

int WatchChild(pid_t pid, int seconds, int descriptor) {
  if (pid <= 0) return 1;
  SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
  std::optional<ChildProcess> watched = FindChild(pid);
  if (!watched || (watched->flags & kChildExited)) {
    SetSignalHandler(SIGCHLD, previous);
    return 1;
  }
  // Opened here, while the child cannot be collected, so it is surely the child.
  Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  const bool group = getpgid(pid) == pid;
  pid_t watcher = fork();
  if (watcher < 0) {
    perror("fork");
    pidfd.reset();
    SetSignalHandler(SIGCHLD, previous);
    return 0;
  }
  if (watcher == 0) RunWatcher(pid, pidfd.get(), group, seconds, descriptor);

  pidfd.reset();
  const std::string name = watched->name + " watcher of " + std::to_string(pid);
  RegisterChild(watcher, name.c_str(), pid);
  process_internal::LinkWatcher(pid, watcher, descriptor);
  SetSignalHandler(SIGCHLD, previous);
  return 1;
}

}  // namespace lumivex
