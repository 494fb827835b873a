#include "printsys/cups/cups_server_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

#include "printsys/cups/cups_deadline.h"
#include "runtime/handles.h"
#include "runtime/signals.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

// Takes what the pipe holds now, keeping the first `most` bytes.
void Drain(const Fd& from, std::string* kept, size_t most) {
  char block[4096];
  ssize_t got;
  while ((got = read(from.get(), block, sizeof block)) > 0 || (got < 0 && errno == EINTR)) {
    if (got <= 0) continue;
    const size_t room = most - std::min(kept->size(), most);
    kept->append(block, std::min(room, static_cast<size_t>(got)));
  }
}

// A pipe whose read end is read as it fills, without blocking.
std::optional<PipePair> OpenReadPipe() {
  std::optional<PipePair> pipe = PipePair::Open(O_CLOEXEC);
  if (!pipe || fcntl(pipe->read_end.get(), F_SETFL, O_NONBLOCK) != 0) return std::nullopt;
  return pipe;
}

}  // namespace

int CupsRunServerProgram(ExecOptions options, const std::vector<std::string>& argv,
                         const std::string& host, std::string* errors, std::string* output) {
  CupsDeadline* deadline = CupsDeadline::Current();
  if (deadline && deadline->Expired()) {
    deadline->ReportExpired(host.c_str());
    return -1;
  }
  // SIGCHLD stays at its default meanwhile: ignored, it would let the
  // child be reaped before its status is read.
  const ScopedSignalHandler child_default(SIGCHLD, SIG_DFL);
  pid_t pid = 0;
  options.wait = false;
  options.own_group = true;
  options.pid_out = &pid;
  // Read as it comes, without blocking: whatever the program writes there.
  std::optional<PipePair> error_pipe, output_pipe;
  if (errors) {
    errors->clear();
    if (!(error_pipe = OpenReadPipe())) return -1;
    options.err = error_pipe->write_end.get();
  }
  if (output) {
    output->clear();
    if (!(output_pipe = OpenReadPipe())) return -1;
    options.out = output_pipe->write_end.get();
  }
  if (ExecProgramV(options, argv) != 0) return -1;
  // The child's now, closed by the start.
  if (error_pipe) error_pipe->write_end.release();
  if (output_pipe) output_pipe->write_end.release();
  auto drain = [&] {
    if (error_pipe) Drain(error_pipe->read_end, errors, kServerProgramErrorBytes);
    if (output_pipe) Drain(output_pipe->read_end, output, kServerProgramOutputBytes);
  };
  bool killed = false;
  const int result = WaitForChildUntil(
      pid,
      [&] {
        drain();
        return deadline && deadline->Expired();
      },
      &killed);
  drain();
  if (error_pipe) {
    while (!errors->empty() && (errors->back() == '\n' || errors->back() == '\r'))
      errors->pop_back();
    *errors = ControlBytesMasked(std::move(*errors));
  }
  if (!killed) return result;
  deadline->ReportExpired(host.c_str());
  return -1;
}

}  // namespace lumivex
