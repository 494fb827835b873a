// Running programs from tests: arguments, environment, input, an optional
// unprivileged identity and a hard time limit; output is captured.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNogroupGid = 65534;

struct RunOptions {
  std::vector<std::string> argv;
  std::vector<std::string> env;    // "NAME=value" added to (or replacing in) the environment
  std::vector<std::string> unset;  // names removed from the environment
  bool clear_env = false;          // start from an empty environment instead
  std::string stdin_data;
  bool stdin_is_null = false;  // /dev/null instead of a pipe
  bool as_nobody = false;      // run as uid/gid 65534 without supplementary groups
  std::string cwd;
  int timeout_ms = 30000;  // SIGKILL after this
};

struct RunResult {
  int exit_code = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::string out;
  std::string err;
};

RunResult Run(const RunOptions& options);

// Runs fn in a forked child (optionally as nobody) and returns its exit status
// (or 128 + signal; 137 after the time-out). The child ends with _exit once fn
// returns, so at-exit handlers run only when fn calls exit() itself.
int RunInChild(const std::function<int()>& fn, bool as_nobody = false, int timeout_ms = 30000);

}  // namespace harness
