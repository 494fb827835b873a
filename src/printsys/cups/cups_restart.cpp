// Restarting the CUPS server, and what a failed connection does.
#include <csignal>

#include "printsys/cups/cups_driver.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/signals.h"

namespace lumivex {

CupsDriver::Operation::Operation(CupsDriver& driver)
    : driver_(driver), deadline_(driver.settings_.timeout) {
  if (driver_.operation_depth_++ == 0) driver_.restart_ran_ = false;
}

CupsDriver::Operation::~Operation() { --driver_.operation_depth_; }

void CupsDriver::ConnectionFailed() {
  Operation operation(*this);
  // A call out of time has said so and counted it: no restart, which would
  // only hold the caller longer.
  if (CupsDeadline::Current()->Expired()) return;
  NotePrintSystemFailure();
  if (settings_.autorestart)
    RestartServer();
  else
    Message("%s", Translate("Connection to CUPS server failed."));
}

int CupsDriver::RestartServer() {
  Operation operation(*this);
  if (PrintSystemBroken()) return 1;
  // The refresh after a restart may fail again and land here: the program
  // has had its chance in this operation.
  if (restart_ran_ || !settings_.restart) return 1;
  restart_ran_ = true;
  // Each extra argument only behind the ones before it.
  const char* arg = settings_.restart_arg ? settings_.restart_arg->c_str() : nullptr;
  const char* arg2 = settings_.restart_arg2 ? settings_.restart_arg2->c_str() : nullptr;
  // A start script that never returns must not hold the caller (a
  // spooler's job) forever: it is ended at the time limit.
  int result;
  {
    // The program and the pause have limits of their own: not the server's
    // time.
    CupsDeadline::Pause pause;
    const SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
    pid_t pid = 0;
    result = ExecProgram({.path = settings_.restart->c_str(), .env = {"LC_ALL=C"}, .pid_out = &pid},
                         {"restart", arg, arg2});
    if (result == 0) result = WaitForChild(pid, false, restart_time_limit_seconds_);
    SetSignalHandler(SIGCHLD, previous);
    IdleSleep(restart_pause_seconds_);
  }
  if (result != 0) return result;
  ClearPrintSystemFailure();
  ReadQueues();
  return 0;
}

}  // namespace lumivex
