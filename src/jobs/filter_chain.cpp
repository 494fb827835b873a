// The stages of a filter chain, each a child started through ExecProgramV.
#include "jobs/filter_chain.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "jobs/mime.h"
#include "printsys/lpd/lpd_print_system.h"
#include "runtime/process.h"
#include "runtime/settings.h"
#include "runtime/signals.h"

namespace lumivex {

namespace {

constexpr const char* kFilterOptions[] = {
    "cpi",         "lpi",         "columns",  "page-left", "page-right", "page-top",
    "page-bottom", "prettyprint", "position", "scaling",   "ppi",        "natural-scaling",
    "blackplot",   "fitplot",     "penwidth",
};

// A close-on-exec copy of the stream's descriptor, so that no other stage
// inherits it; the stream itself is closed.
Fd TakeDescriptor(StdioFile stream) {
  fflush(stream.get());
  Fd fd(fcntl(fileno(stream.get()), F_DUPFD_CLOEXEC, 3));
  if (!fd) perror("dup / RunFilters");
  return fd;
}

std::optional<std::string> FilterPath(const std::string& name) {
  if (name.starts_with("/")) return name;
  return InstallPath("filters/" + name);
}

}  // namespace

int RunFilters(const std::vector<std::string>& names, std::vector<std::string> filter_argv,
               std::vector<std::string> final_argv, StdioFile input, StdioFile output) {
  if (names.empty()) return 1;
  if (!output) output.reset(fopen("/dev/null", "w"));
  Fd read_end;  // none: standard input
  if (input && !(read_end = TakeDescriptor(std::move(input)))) return 0;
  Fd output_fd;
  if (output && !(output_fd = TakeDescriptor(std::move(output)))) return 0;
  if (filter_argv.empty()) filter_argv.emplace_back();
  if (final_argv.empty()) final_argv.emplace_back();

  SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
  std::vector<pid_t> stages;
  bool ok = static_cast<bool>(output_fd);
  for (size_t i = 0; ok && i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    Fd write_end;
    Fd next_read;
    if (last) {
      write_end = std::move(output_fd);
    } else if (std::optional<PipePair> pipe = PipePair::Open(O_CLOEXEC)) {
      write_end = std::move(pipe->write_end);
      next_read = std::move(pipe->read_end);
    } else {
      perror("pipe");
      ok = false;
      break;
    }

    std::optional<std::string> path = last ? names[i] : FilterPath(names[i]);
    if (!path) {
      fprintf(stderr, "execvp filter(%s): %s\n", names[i].c_str(), strerror(ENOENT));
      ok = false;
      break;
    }
    std::vector<std::string>& argv = last ? final_argv : filter_argv;
    if (!last || argv[0].empty()) argv[0] = *path;
    pid_t pid = 0;
    ExecOptions options{
        .path = path->c_str(),
        .in = read_end ? read_end.get() : 0,
        .out = write_end.get(),
        .pid_out = &pid,
        .exec_failure = last ? "execvp printing(%s): %s\n" : "execvp filter(%s): %s\n"};
    if (ExecProgramV(options, argv) != 0) {
      ok = false;  // fork failed: the ends are still ours and close here
      break;
    }
    // Handed over and closed by the start.
    if (read_end.get() > STDERR_FILENO) read_end.release();
    if (write_end.get() > STDERR_FILENO) write_end.release();
    stages.push_back(pid);
    read_end = std::move(next_read);
  }
  read_end.reset();
  output_fd.reset();

  // Every stage counts: a filter that failed leaves the job cut short even
  // when the final program took what it got.
  for (pid_t pid : stages) {
    if (WaitForChild(pid, false, 0) != 0) ok = false;
  }
  SetSignalHandler(SIGCHLD, previous);
  return ok ? 1 : 0;
}

void InstallJobPipeline() {
  SetLpdJobPipeline({.file_to_doc_class = &FileToDocClass, .run_filters = &RunFilters});
}

int IsFilterOption(const char* name) {
  if (!name) return 0;
  for (const char* option : kFilterOptions) {
    if (std::strncmp(name, option, std::strlen(option)) == 0) return 1;
  }
  return 0;
}

}  // namespace lumivex
