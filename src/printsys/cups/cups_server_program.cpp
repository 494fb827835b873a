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

// Takes what the pipe holds now, keeping the first bytes.
void Drain(const Fd& from, std::string* kept) {
  char block[4096];
  ssize_t got;
  while ((got = read(from.get(), block, sizeof block)) > 0 || (got < 0 && errno == EINTR)) {
    if (got <= 0) continue;
    const size_t room = kServerProgramErrorBytes - std::min(kept->size(), kServerProgramErrorBytes);
    kept->append(block, std::min(room, static_cast<size_t>(got)));
  }
}

}  // namespace

int CupsRunServerProgram(ExecOptions options, const std::vector<std::string>& argv,
                         const std::string& host, std::string* errors) {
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
  std::optional<PipePair> error_pipe;
  if (errors) {
    errors->clear();
    error_pipe = PipePair::Open(O_CLOEXEC);
    if (!error_pipe || fcntl(error_pipe->read_end.get(), F_SETFL, O_NONBLOCK) != 0) return -1;
    options.err = error_pipe->write_end.get();
  }
  if (ExecProgramV(options, argv) != 0) return -1;
  if (error_pipe) error_pipe->write_end.release();  // the child's now, closed by the start
  bool killed = false;
  const int result = WaitForChildUntil(
      pid,
      [&] {
        if (error_pipe) Drain(error_pipe->read_end, errors);
        return deadline && deadline->Expired();
      },
      &killed);
  if (error_pipe) {
    Drain(error_pipe->read_end, errors);
    while (!errors->empty() && (errors->back() == '\n' || errors->back() == '\r'))
      errors->pop_back();
    *errors = ControlBytesMasked(std::move(*errors));
  }
  if (!killed) return result;
  deadline->ReportExpired(host.c_str());
  return -1;
}

}  // namespace lumivex
