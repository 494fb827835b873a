// The child registry. The main flow links and unlinks records with SIGCHLD
// blocked; the handler only marks records of children it collects.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "runtime/handles.h"
#include "runtime/process.h"
#include "runtime/process_internal.h"

namespace lumivex {

namespace {

ChildProcess* g_children = nullptr;  // newest first
int g_child_count = 0;
bool g_reaping_watchers = false;

void WriteStderr(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

// Makes a descriptor that its owner still holds read end-of-file, without
// giving its number free: the owner closes it as usual later.
void ReleaseDescriptor(const ChildProcess& record) {
  struct stat now;
  if (fstat(record.descriptor, &now) != 0 || now.st_dev != record.descriptor_dev ||
      now.st_ino != record.descriptor_ino) {
    return;  // closed by its owner meanwhile, perhaps reused
  }
  Fd null_fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null_fd) return;
  int fd_flags = fcntl(record.descriptor, F_GETFD);
  if (dup2(null_fd.get(), record.descriptor) >= 0 && fd_flags >= 0) {
    fcntl(record.descriptor, F_SETFD, fd_flags);
  }
}

// Unlinks and frees every record for which drop() holds; SIGCHLD blocked.
template <typename Pred>
void DropRecords(Pred drop) {
  ChildProcess** link = &g_children;
  while (*link) {
    ChildProcess* record = *link;
    if (drop(*record)) {
      *link = record->next;
      delete record;
      --g_child_count;
    } else {
      link = &record->next;
    }
  }
}

}  // namespace

namespace process_internal {

SigchldBlock::SigchldBlock() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &saved_);
}

SigchldBlock::~SigchldBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

ChildProcess* FirstRecord(pid_t pid) {
  for (ChildProcess* record = g_children; record; record = record->next) {
    if (record->pid == pid) return record;
  }
  return nullptr;
}

bool TakeExitedStatus(pid_t pid, int* status) {
  SigchldBlock block;
  bool found = false;
  DropRecords([&](const ChildProcess& record) {
    if (!(record.flags & kChildExited)) return false;
    if (record.pid == pid && !found) {
      *status = record.status;
      found = true;
      return true;
    }
    return (record.flags & kChildWatcher) != 0;
  });
  return found;
}

int64_t RegisteredAtMs(pid_t pid) {
  SigchldBlock block;
  for (ChildProcess* record = g_children; record; record = record->next) {
    if (record->pid == pid && !(record->flags & kChildExited)) return record->registered_ms;
  }
  return -1;
}

std::vector<pid_t> RunningPids() {
  SigchldBlock block;
  std::vector<pid_t> pids;
  for (ChildProcess* record = g_children; record; record = record->next) {
    if (!(record->flags & kChildExited)) pids.push_back(record->pid);
  }
  return pids;
}

void LinkWatcher(pid_t pid, pid_t watcher, int descriptor) {
  SigchldBlock block;
  ChildProcess* record = FirstRecord(pid);
  if (!record) return;
  record->linked_pid = watcher;
  record->descriptor = descriptor;
  struct stat identity;
  if (descriptor > 0 && fstat(descriptor, &identity) == 0) {
    record->descriptor_dev = identity.st_dev;
    record->descriptor_ino = identity.st_ino;
  } else {
    record->descriptor = 0;
  }
}

// Only registered children are collected, each by its own pid, so children
// that other code forked and waits for are never taken from it, and children
// whose signals merged into one are all collected.
void CollectEndedChildren() {
  int saved_errno = errno;
  for (ChildProcess* record = g_children; record; record = record->next) {
    if ((record->flags & kChildExited) || record->pid <= 0) continue;
    int status = 0;
    pid_t got;
    do {
      got = waitpid(record->pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      if (errno == ECHILD) continue;
      WriteStderr("wait: ");
      const char* text = strerrordesc_np(errno);
      WriteStderr(text ? text : "error");
      WriteStderr("\n");
      break;
    }
    if (got != record->pid) continue;
    record->status = status;
    record->flags |= kChildExited;
    if (WIFSIGNALED(status) && WTERMSIG(status) != 0 && record->linked_pid != 0 &&
        record->descriptor > 0) {
      ReleaseDescriptor(*record);
    }
  }
  errno = saved_errno;
}

}  // namespace process_internal

void RegisterChild(pid_t pid, const char* name, pid_t linked_pid) {
  auto* record = new ChildProcess;
  record->pid = pid;
  record->linked_pid = linked_pid;
  record->flags = linked_pid != 0 ? kChildWatcher : 0;
  record->start_time = time(nullptr);
  record->registered_ms = process_internal::NowMs();
  record->name = name ? name : "";
  process_internal::SigchldBlock block;
  record->next = g_children;
  g_children = record;
  ++g_child_count;
}

void AddChild(pid_t pid, const char* name) { RegisterChild(pid, name, 0); }

int ChildExited(pid_t pid) {
  process_internal::SigchldBlock block;
  ChildProcess* record = process_internal::FirstRecord(pid);
  return record ? (record->flags & kChildExited ? 1 : 0) : 1;
}

void RemoveChild(pid_t pid) {
  process_internal::SigchldBlock block;
  DropRecords([pid](const ChildProcess& record) {
    return record.pid == pid || ((record.flags & kChildExited) && (record.flags & kChildWatcher));
  });
}

void ReapWatchers() {
  if (g_reaping_watchers) return;
  g_reaping_watchers = true;
  std::vector<pid_t> waited;  // a wait that cannot drop its record is not repeated
  for (;;) {
    pid_t watcher = 0;
    {
      process_internal::SigchldBlock block;
      DropRecords([](const ChildProcess& record) { return (record.flags & kChildExited) != 0; });
      for (ChildProcess* record = g_children; record; record = record->next) {
        if (!(record->flags & kChildWatcher)) continue;
        if (std::find(waited.begin(), waited.end(), record->pid) != waited.end()) continue;
        ChildProcess* watched = process_internal::FirstRecord(record->linked_pid);
        if (!watched || (watched->flags & kChildExited)) {
          watcher = record->pid;
          break;
        }
      }
    }
    if (watcher == 0) break;
    waited.push_back(watcher);
    WaitForChild(watcher, false, 0);
  }
  g_reaping_watchers = false;
}

void HandleChildSignal(int) { process_internal::CollectEndedChildren(); }

int ChildCount() {
  process_internal::SigchldBlock block;
  return g_child_count;
}

std::optional<ChildProcess> FindChild(pid_t pid) {
  process_internal::SigchldBlock block;
  ChildProcess* record = process_internal::FirstRecord(pid);
  if (!record) return std::nullopt;
  ChildProcess copy = *record;
  copy.next = nullptr;
  return copy;
}

}  // namespace lumivex
