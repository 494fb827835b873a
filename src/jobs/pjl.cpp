#include "jobs/pjl.h"

#include <unistd.h>

#include <cstdio>

#include "config/printer_ppd.h"
#include "ppd/jcl.h"
#include "ppd/records.h"

namespace lumivex {

int PJLHeader(Printer* printer, cups_file_t* fp, int job_id, const char* user, const char* title) {
  if (!printer || !fp) return 0;
  LoadPrinterPpd(printer);
  // A stream of its own on a duplicate, so closing it leaves the job
  // stream's descriptor open.
  int fd = dup(cupsFileNumber(fp));
  FILE* out = fd < 0 ? nullptr : fdopen(fd, "w");
  if (!out) {
    perror("fdopen(PJLHeader)");
    if (fd >= 0) close(fd);
    return -1;
  }
  PpdEmitJCL(PrinterPpd(printer), out, job_id, user, title);
  bool failed = fflush(out) != 0 || ferror(out);
  if (failed) perror("fflush(PJLHeader)");
  fclose(out);
  return failed ? -1 : 0;
}

int PJLFooter(Printer* printer, cups_file_t* fp, int end_of_job) {
  PpdFile* ppd = PrinterPpd(printer);
  if (!ppd || !fp) return 0;
  if (ppd->jcl_end) {
    // The text may hold NUL bytes decoded from hex.
    ssize_t written = cupsFileWrite(fp, ppd->jcl_end->data(), ppd->jcl_end->size());
    return written < 0 ? -1 : static_cast<int>(written);
  }
  if (end_of_job && ppd->filters.empty()) return cupsFilePutChar(fp, 0x04) < 0 ? -1 : 0;
  return 0;
}

}  // namespace lumivex
