// The process-wide signal policy: every disposition the library changes goes
// through SetSignalHandler, and a crash ends with a report on standard error
// and exit status 100 plus the signal number.
#pragma once

namespace lumivex {

using SignalHandlerFn = void (*)(int);

// Installs handler (a function, SIG_DFL or SIG_IGN) with an empty mask;
// SIGCHLD, SIGPIPE and SIGALRM without SA_RESTART (slow calls fail with
// EINTR), every other signal with it. Returns the previous handler, SIG_ERR
// when sigaction fails. Handing the returned value back restores the previous
// disposition exactly, flags included.
SignalHandlerFn SetSignalHandler(int signal_number, SignalHandlerFn handler);

// A handler for the scope: the previous disposition comes back at its end.
class ScopedSignalHandler {
 public:
  ScopedSignalHandler(int signal_number, SignalHandlerFn handler)
      : signal_number_(signal_number), previous_(SetSignalHandler(signal_number, handler)) {}
  ~ScopedSignalHandler() { SetSignalHandler(signal_number_, previous_); }
  ScopedSignalHandler(const ScopedSignalHandler&) = delete;
  ScopedSignalHandler& operator=(const ScopedSignalHandler&) = delete;

 private:
  int signal_number_;
  SignalHandlerFn previous_;
};

// Fatal signals get the report, SIGPIPE is ignored, SIGCHLD collects children.
// program_name is kept by reference for the report (nullptr: none).
void InstallSignalHandlers(const char* program_name);

// Writes the fatal report and ends the process with _exit(100 + signal).
[[noreturn]] void HandleFatalSignal(int signal_number);

// Writes "Process %d Stack dump:", the frames and an empty line.
void PrintStackDump();

}  // namespace lumivex
