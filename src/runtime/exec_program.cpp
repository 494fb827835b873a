// Starting programs with redirected standard streams.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/process.h"
#include "runtime/settings.h"
#include "runtime/signals.h"

namespace lumivex {

namespace {

constexpr size_t kMaxInlineArgs = 15;

struct Streams {
  int in;
  int out;
  int err;

  // The descriptors that really replace a stream; 0, 1 for standard output
  // and 2 for standard error mean "leave it as inherited".
  bool InRedirected() const { return in > 0; }
  bool OutRedirected() const { return out > 0 && out != STDOUT_FILENO; }
  bool ErrRedirected() const { return err > 0 && err != STDERR_FILENO; }

  // Redirected descriptors other than the standard streams themselves, each once.
  std::vector<int> HandedOver() const {
    std::vector<int> fds;
    auto add = [&fds](bool redirected, int fd) {
      if (redirected && fd > STDERR_FILENO && std::find(fds.begin(), fds.end(), fd) == fds.end()) {
        fds.push_back(fd);
      }
    };
    add(InRedirected(), in);
    add(OutRedirected(), out);
    add(ErrRedirected(), err);
    return fds;
  }
};

void Redirect(bool redirected, int source, int target, const char* report) {
  if (redirected) {
    if (dup2(source, target) < 0) perror(report);
  } else if (source < 0) {
    close(target);
  }
}

[[noreturn]] void RunProgram(const ExecOptions& options, const Streams& streams,
                             const std::vector<char*>& argv, const char* who) {
  if (options.own_group) setpgid(0, 0);
  auto is_source = [&](int fd) {
    return (streams.InRedirected() && fd == streams.in) ||
           (streams.OutRedirected() && fd == streams.out) ||
           (streams.ErrRedirected() && fd == streams.err);
  };
  // Closed first, so that a pipe end that happens to be 0, 1 or 2 cannot take
  // away a stream set up below.
  for (int fd : {options.close1, options.close2}) {
    if (fd > 0 && !is_source(fd)) close(fd);
  }
  const std::string in_report = std::string("dup(in) / ") + who;
  const std::string out_report = std::string("dup(out) / ") + who;
  const std::string err_report = std::string("dup(err) / ") + who;
  Redirect(streams.InRedirected(), streams.in, STDIN_FILENO, in_report.c_str());
  Redirect(streams.OutRedirected(), streams.out, STDOUT_FILENO, out_report.c_str());
  Redirect(streams.ErrRedirected(), streams.err, STDERR_FILENO, err_report.c_str());
  // Whatever else the parent holds, close-on-exec or not, is not the
  // program's: another child's pipe end or terminal, a spool file.
  CloseOtherDescriptors(options.exec_status);

  for (const std::string& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
  execvp(options.path, argv.data());
  const int exec_errno = errno;
  dprintf(STDERR_FILENO, options.exec_failure ? options.exec_failure : "execv(%s): %s\n",
          options.path, strerror(exec_errno));
  if (options.exec_status > 0) {
    ssize_t ignored = write(options.exec_status, &exec_errno, sizeof(exec_errno));
    (void)ignored;
  }
  _exit(1);
}

int StartProgram(const ExecOptions& options, const std::vector<char*>& argv, const char* who) {
  if (!options.path) {
    errno = EINVAL;
    return -1;
  }
  const Streams streams{options.in, options.out, options.err};
  SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
  pid_t pid = fork();
  if (pid < 0) {
    int fork_errno = errno;
    perror("fork");
    SetSignalHandler(SIGCHLD, previous);
    errno = fork_errno;
    return -1;  // nothing was handed over: the caller still owns its descriptors
  }
  if (pid == 0) RunProgram(options, streams, argv, who);
  if (options.own_group) setpgid(pid, pid);  // whichever of the two runs first

  AddChild(pid, options.path);
  if (options.pid_out) *options.pid_out = pid;
  // Closed before any wait, so that the child sees the end of its input.
  for (int fd : streams.HandedOver()) close(fd);
  int result = options.wait ? WaitForChild(pid, false, 0) : 0;
  SetSignalHandler(SIGCHLD, previous);
  return result;
}

}  // namespace

int ExecProgram(const ExecOptions& options, std::initializer_list<const char*> args) {
  std::string program = options.path ? options.path : "";
  std::vector<char*> argv{program.data()};
  for (const char* arg : args) {
    if (!arg || argv.size() > kMaxInlineArgs) break;
    argv.push_back(const_cast<char*>(arg));
  }
  argv.push_back(nullptr);
  return StartProgram(options, argv, "ExecProgram");
}

int ExecProgramV(const ExecOptions& options, const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return StartProgram(options, pointers, "ExecProgramV");
}

int RunTool(const char* tool, const std::vector<std::string>& argv, pid_t* pid_out, bool wait,
            bool quiet) {
  if (!tool) return -1;
  std::optional<std::string> path = InstallPath(std::string("bin/") + tool);
  if (!path) return -1;  // never a path formed from no install directory
  std::vector<std::string> args = argv;
  if (args.empty()) {
    args.push_back(*path);
  } else {
    args[0] = *path;
  }
  const int stream = quiet ? -1 : 0;
  return ExecProgramV(
      {.path = path->c_str(), .wait = wait, .out = stream, .err = stream, .pid_out = pid_out},
      args);
}

}  // namespace lumivex
