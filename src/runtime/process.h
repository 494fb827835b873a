// Child processes: the registry that the SIGCHLD handler fills, starting
// programs with redirected standard streams, waiting for them with
// exit-status-style results, watcher processes that end slow children, and
// the idle callback that waits and stream loops call between their steps.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {

// Bits of ChildProcess::flags.
constexpr unsigned char kChildExited = 0x1;   // status collected by the SIGCHLD handler
constexpr unsigned char kChildWatcher = 0x2;  // a watcher process (linked_pid is its child)

// One started child or watcher. The SIGCHLD handler only ever sets flags and
// status of a record; records are added and removed by the main flow.
struct ChildProcess {
  pid_t pid = 0;
  pid_t linked_pid = 0;  // watcher: the watched child; watched child: its watcher
  int descriptor = 0;    // read end released when the watched child is killed; 0 none
  int status = 0;        // wait status, valid once kChildExited is set
  unsigned char flags = 0;
  time_t start_time = 0;  // time() at registration
  std::string name;       // program path, or "%s watcher of %d"
  ChildProcess* next = nullptr;
  // Bookkeeping: the monotonic registration time (time-outs must not follow
  // clock changes) and the identity of descriptor, so that a descriptor its
  // owner has closed and whose number was reused is never touched.
  long long registered_ms = 0;
  dev_t descriptor_dev = 0;
  ino_t descriptor_ino = 0;
};

// Registry.
void RegisterChild(pid_t pid, const char* name, pid_t linked_pid);
void AddChild(pid_t pid, const char* name);
// The exited flag of the first record of pid; 1 when there is none.
int ChildExited(pid_t pid);
// Drops every record of pid and every exited watcher record.
void RemoveChild(pid_t pid);
void ReapWatchers();
// The SIGCHLD handler (installed by InstallSignalHandlers).
void HandleChildSignal(int signal_number);
// Number of records, and a copy of the first record of pid (next cleared).
int ChildCount();
std::optional<ChildProcess> FindChild(pid_t pid);

// Waiting. WaitForChild gives the exit code, 0 for pid 0 or a stopped child,
// -100 minus the signal number for a child ended by a signal, -100 when pid
// is not a child of this process and nothing was collected for it, -200 when
// waiting fails otherwise. A time-out (seconds, > 0) implies no_hang: the
// child gets SIGTERM once it outlives the time-out and SIGKILL when it is
// still there 5 seconds later. no_hang polls, calling the idle callback
// between polls, until the child ends.
int WaitForChild(pid_t pid, bool no_hang, int timeout);
// As WaitForChild, while out_of_time() says false (asked between polls): a
// child still running then is killed with SIGKILL, with its process group
// when it leads one (own_group), so that nothing it started goes on, and
// reaped; *killed tells so. No signal handler or alarm is used.
int WaitForChildUntil(pid_t pid, const std::function<bool()>& out_of_time, bool* killed);
// Waits for every registered child; returns how many records there were.
int WaitForAllChildren();

// Idle callback: one optional process-wide function.
using IdleCallback = void (*)();
void SetIdleCallback(IdleCallback callback);
void CallIdleCallback();
// Returns after the given seconds, calling the idle callback meanwhile.
void IdleSleep(int seconds);

// Starting programs: how ExecProgram and ExecProgramV start one.
struct ExecOptions {
  const char* path = nullptr;  // found by execvp: a name without "/" is searched in PATH
  bool wait = false;           // wait for the child and give WaitForChild's result
  // Standard streams: standard input is replaced unless in is 0, standard
  // output unless out is 0 or 1, standard error unless err is 0 or 2; a
  // positive descriptor becomes the stream, a negative one leaves it closed
  // in the child.
  int in = 0;
  int out = 0;
  int err = 0;
  int close1 = 0;  // closed in the child when > 0 (pipe ends it must not hold)
  int close2 = 0;
  std::vector<std::string> env;  // "NAME=value" entries added with putenv
  pid_t* pid_out = nullptr;      // receives the child's pid
  // The child leads a process group of its own (its pid), so that it can be
  // ended together with whatever it started.
  bool own_group = false;
  // The child's report when the program cannot be executed: a format given
  // the path and the error text ("execv(%s): %s\n" when none).
  const char* exec_failure = nullptr;
  // When > 0, the write end of a close-on-exec pipe: the child writes its
  // errno there when the program cannot be executed, so that the parent
  // learns it at once (end of file alone means the program runs).
  int exec_status = 0;
};

// The child holds its three standard streams (and exec_status) and nothing
// else of its parent: every other descriptor is closed before the program
// runs, close-on-exec or not.
//
// Once the child is started, the parent's copies of the redirected stream
// descriptors (those above 2) are closed: the caller hands them over. When
// fork fails (-1) nothing is closed and the caller still owns them.
//
// Result: 0 when started without waiting, -1 when fork fails, WaitForChild's
// result when wait is set.
//
// ExecProgram: args are the program's arguments after argv[0] (the path);
// they end at the first nullptr and at most 15 are passed.
int ExecProgram(const ExecOptions& options, std::initializer_list<const char*> args);
// ExecProgramV: argv[0] is the program's argv[0].
int ExecProgramV(const ExecOptions& options, const std::vector<std::string>& argv);

// For a child about to run a program: closes every descriptor above standard
// error but keep1 and keep2 (ignored when not above 2). Async-signal-safe.
void CloseOtherDescriptors(int keep1 = -1, int keep2 = -1);

// Runs "<install dir>/bin/<tool>" with argv (argv[0] is replaced by that path);
// quiet runs it without standard output and error. -1 when no install
// directory is known or fork fails.
int RunTool(const char* tool, const std::vector<std::string>& argv, pid_t* pid_out, bool wait,
            bool quiet);

// Starts a watcher process that ends pid (SIGTERM, SIGKILL 5 seconds later)
// when it outlives seconds. descriptor (or 0) is made to read end-of-file when
// the child dies of a signal. 0 only when fork fails.
int WatchChild(pid_t pid, int seconds, int descriptor);

// The time a child that outlived its time-out (WaitForChild, WatchChild) gets
// between SIGTERM and SIGKILL: 5 seconds. Tests shorten it; a watcher keeps
// the value it was started with.
int64_t KillGraceMs();
void SetKillGraceMs(int64_t ms);

}  // namespace lumivex
