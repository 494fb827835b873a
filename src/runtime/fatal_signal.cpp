// The report of a fatal signal. It runs inside the signal handler, so it
// only writes with write(2) and prints frames with backtrace_symbols_fd.
#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "runtime/signals.h"

namespace lumivex {

namespace signals_internal {
extern const char* g_program_name;
}

namespace {

constexpr int kMaxFrames = 64;

void WriteText(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

void WriteNumber(long value) {
  char digits[24];
  char* end = digits + sizeof(digits) - 1;
  *end = '\0';
  char* p = end;
  bool negative = value < 0;
  unsigned long magnitude =
      negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (negative) *--p = '-';
  WriteText(p);
}

volatile sig_atomic_t g_reporting = 0;

}  // namespace

[[noreturn]] void HandleFatalSignal(int signal_number) {
  // A fault inside the report itself ends the process at once.
  if (g_reporting) _exit(100 + signal_number);
  g_reporting = 1;
  if (const char* name = signals_internal::g_program_name) {
    WriteText(name);
    WriteText(" (");
    WriteNumber(getpid());
    WriteText("): ");
  }
  WriteText("Caught fatal signal ");
  WriteNumber(signal_number);
  WriteText("!! Aborting.\n");
  PrintStackDump();
  _exit(100 + signal_number);
}

// Kept out of line: its own frame is the first one captured and is skipped.
__attribute__((noinline)) void PrintStackDump() {
  WriteText("Process ");
  WriteNumber(getpid());
  WriteText(" Stack dump:\n\n");
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  // The dump routine's own frame is left out. A sanitizer's wrapper around
  // backtrace() may add one more in front, so the report starts at our caller.
  int first = 1;
  void* caller = __builtin_return_address(0);
  for (int i = 0; i < count; ++i) {
    if (frames[i] == caller) {
      first = i;
      break;
    }
  }
  for (int i = first; i < count; ++i) {
    WriteText("\t");
    backtrace_symbols_fd(&frames[i], 1, STDERR_FILENO);
  }
  WriteText("\n");
}

}  // namespace lumivex
