#include "printsys/cups/cups_server_program.h"

#include <csignal>

#include "printsys/cups/cups_deadline.h"
#include "runtime/signals.h"

namespace lumivex {

int CupsRunServerProgram(ExecOptions options, const std::vector<std::string>& argv,
                         const std::string& host) {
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
  if (ExecProgramV(options, argv) != 0) return -1;
  bool killed = false;
  const int result = WaitForChildUntil(
      pid, [deadline] { return deadline && deadline->Expired(); }, &killed);
  if (!killed) return result;
  deadline->ReportExpired(host.c_str());
  return -1;
}

}  // namespace lumivex
