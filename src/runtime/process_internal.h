// Shared between the process-control sources; not part of the interface.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "runtime/process.h"

namespace lumivex::process_internal {

// Blocks SIGCHLD for the scope, so that the handler never sees a record that
// is being linked, unlinked or read half-way.
class SigchldBlock {
 public:
  SigchldBlock();
  ~SigchldBlock();
  SigchldBlock(const SigchldBlock&) = delete;
  SigchldBlock& operator=(const SigchldBlock&) = delete;

 private:
  sigset_t saved_;
};

// Registry access; the caller holds a SigchldBlock.
ChildProcess* FirstRecord(pid_t pid);
// Status of an exited record of pid (unlinked and freed with it), dropping
// exited watchers on the way; false when there was none.
bool TakeExitedStatus(pid_t pid, int* status);
// Monotonic time when pid was registered, or -1 when no running record.
int64_t RegisteredAtMs(pid_t pid);
// Pids of the records not marked exited, newest first.
std::vector<pid_t> RunningPids();
// Notes the watcher of pid and the descriptor to release when it is killed.
void LinkWatcher(pid_t pid, pid_t watcher, int descriptor);

// Collects every registered child that has ended; async-signal-safe.
void CollectEndedChildren();

// Milliseconds on the monotonic clock.
int64_t NowMs();
// The short pause between two polls of a waiting loop.
void PauseBetweenPolls(int64_t max_ms = 10);

}  // namespace lumivex::process_internal
