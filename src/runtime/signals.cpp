// The signal policy and the one routine through which dispositions change.
#include "runtime/signals.h"

#include <execinfo.h>
#include <signal.h>

#include <array>

#include "runtime/process.h"
#include "runtime/process_internal.h"

namespace lumivex {

namespace {

// Dispositions replaced earlier, so that handing back a returned handler
// restores it with its own flags and mask (also one installed elsewhere with
// SA_SIGINFO), not just its function.
constexpr int kRememberedPerSignal = 4;
std::array<std::array<struct sigaction, kRememberedPerSignal>, NSIG> g_replaced{};
std::array<int, NSIG> g_replaced_next{};

SignalHandlerFn HandlerOf(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) {
    // Only ever compared and handed back, never called through this type.
    return reinterpret_cast<SignalHandlerFn>(reinterpret_cast<void (*)()>(action.sa_sigaction));
  }
  return action.sa_handler;
}

bool Remembered(int signal_number, SignalHandlerFn handler, struct sigaction* action) {
  for (const struct sigaction& old : g_replaced[signal_number]) {
    if ((old.sa_flags & SA_SIGINFO) && HandlerOf(old) == handler) {
      *action = old;
      return true;
    }
  }
  return false;
}

void Remember(int signal_number, const struct sigaction& old) {
  if (!(old.sa_flags & SA_SIGINFO)) return;  // rebuilt exactly from the policy below
  for (struct sigaction& entry : g_replaced[signal_number]) {
    if (HandlerOf(entry) == HandlerOf(old)) {
      entry = old;
      return;
    }
  }
  int& next = g_replaced_next[signal_number];
  g_replaced[signal_number][next] = old;
  next = (next + 1) % kRememberedPerSignal;
}

}  // namespace

namespace signals_internal {
const char* g_program_name = nullptr;
}

SignalHandlerFn SetSignalHandler(int signal_number, SignalHandlerFn handler) {
  if (signal_number <= 0 || signal_number >= NSIG) return SIG_ERR;
  struct sigaction action {};
  if (!Remembered(signal_number, handler, &action)) {
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    const bool interrupts =
        signal_number == SIGCHLD || signal_number == SIGPIPE || signal_number == SIGALRM;
    action.sa_flags = interrupts ? 0 : SA_RESTART;
  }
  struct sigaction old {};
  if (sigaction(signal_number, &action, &old) < 0) return SIG_ERR;
  Remember(signal_number, old);
  if (signal_number == SIGCHLD && handler == HandleChildSignal) {
    // Children that ended while SIGCHLD was at its default sent no signal
    // that reached the handler; collect them now instead of leaving zombies.
    process_internal::SigchldBlock block;
    process_internal::CollectEndedChildren();
  }
  return HandlerOf(old);
}

void InstallSignalHandlers(const char* program_name) {
  // The first backtrace() loads the unwinder; doing it now keeps the fatal
  // report free of dynamic loading and allocation.
  void* warm_up[2];
  backtrace(warm_up, 2);

  SetSignalHandler(SIGABRT, HandleFatalSignal);
  SetSignalHandler(SIGSEGV, HandleFatalSignal);
  SetSignalHandler(SIGILL, HandleFatalSignal);
  SetSignalHandler(SIGBUS, HandleFatalSignal);
  SetSignalHandler(SIGFPE, HandleFatalSignal);
  SetSignalHandler(SIGPIPE, SIG_IGN);
  signals_internal::g_program_name = program_name;
  SetSignalHandler(SIGCHLD, HandleChildSignal);
}

}  // namespace lumivex
