#include "jobs/open_job.h"

#include <cstdlib>

#include "config/printer.h"
#include "config/printer_ppd.h"
#include "jobs/job_typing.h"
#include "printsys/print_system.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

bool g_stdin_handed_out = false;

bool StandardInputIsTheJob(Printer* printer) {
  if (IsNotBlank(getenv("LUMIVEX_PARENT_FILTER"))) return true;
  PrintSystem* system = CurrentPrintSystem();
  if (!system || system->id() != kPrintSystemLprng || !printer) return false;
  PpdFile* ppd = PrinterPpd(printer);
  return ppd && ppd->no_separate_jobs != 0;
}

}  // namespace

bool StdinHandedOut() { return g_stdin_handed_out; }
void ResetStdinHandedOut() { g_stdin_handed_out = false; }

cups_file_t* OpenJob(Printer* printer, int raw, int argc, char* argv[], int stdin_mode,
                     std::string* source) {
  if (stdin_mode != 0 && StandardInputIsTheJob(printer)) {
    if (g_stdin_handed_out) return nullptr;
    g_stdin_handed_out = true;
    if (source) *source = "standard input";
    return cupsFileStdin();
  }

  PrintSystem* system = CurrentPrintSystem();
  char name[4096] = "";
  cups_file_t* job = system ? system->OpenJobInput(argc, argv, name, sizeof(name)) : nullptr;
  if (!job) {
    ReleaseJobTyping();
    return nullptr;
  }
  if (source) *source = *name ? name : "standard input";
  if (raw) return job;
  return TypeAndConvertJob(printer, job, name);
}

}  // namespace lumivex
