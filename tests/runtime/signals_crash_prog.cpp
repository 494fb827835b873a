// Installs the signal policy and then ends in the way its argument names, so
// that a test can read the fatal report and the exit status.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/signals.h"

namespace {

void AtExit() {
  printf("atexit handler ran\n");
  fflush(stdout);
}

// An address that is never mapped, taken from the command line so that the
// compiler cannot see through the fault.
volatile int* InvalidPointer(const char* text) {
  return reinterpret_cast<volatile int*>(strtoul(text, nullptr, 0));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "segv";
  if (mode == "unhandled-segv") {
    raise(SIGSEGV);
    return 0;
  }
  lumivex::InstallSignalHandlers(mode == "anonymous-segv" ? nullptr : argv[0]);
  atexit(AtExit);
  printf("buffered output that is never flushed");

  if (mode == "segv" || mode == "anonymous-segv") {
    return *InvalidPointer(argc > 2 ? argv[2] : "16");
  }
  if (mode == "abort") abort();
  if (mode == "ill") __builtin_trap();
  if (mode == "fpe") raise(SIGFPE);
  if (mode == "bus") raise(SIGBUS);
  if (mode == "segv-stdio-closed") {
    // Standard error's stdio stream is gone, its descriptor is not: the
    // report must go out through the descriptor.
    int keep = dup(STDERR_FILENO);
    fclose(stderr);
    dup2(keep, STDERR_FILENO);
    return *InvalidPointer("16");
  }
  if (mode == "pipe") {
    int ends[2];
    if (pipe(ends) != 0) return 2;
    close(ends[0]);
    ssize_t written = write(ends[1], "x", 1);
    fprintf(stderr, "write: %zd %s\n", written, written < 0 ? strerror(errno) : "");
    _exit(written < 0 && errno == EPIPE ? 0 : 3);
  }
  return 4;
}
