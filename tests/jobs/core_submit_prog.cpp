// A program of the suite as its lp/lpr replacement would be: it links the
// whole library, starts it and submits a file, and reads no job input.
//
//   core_submit CONFIG QUEUE FILE
//
// Exit status 0 when SubmitJob succeeded, 1 when it failed, 2 when the
// library did not start, 3 when the queue is unknown.
#include <cstdio>

#include "jobs/core_init.h"
#include "printsys/print_system.h"

using namespace lumivex;

int main(int argc, char* argv[]) {
  if (argc != 4) {
    fprintf(stderr, "usage: core_submit CONFIG QUEUE FILE\n");
    return 2;
  }
  if (!CoreInit(argv[1], nullptr, 0, 0, 0, 0)) return 2;
  PrintSystem* driver = CurrentPrintSystem();
  Queue* queue = driver ? driver->FindQueue(argv[2]) : nullptr;
  if (!queue) return 3;
  return driver->SubmitJob(queue, argv[3], nullptr, 1, 0) == 1 ? 0 : 1;
}
