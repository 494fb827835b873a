// Choosing and starting a printer's I/O backend.
#include "jobs/output_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/printer.h"
#include "config/printer_attributes.h"
#include "config/printer_ppd.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/settings.h"

namespace lumivex {

namespace {

struct Backend {
  const char* connection;
  const char* program;
};

constexpr Backend kBackends[] = {
    {"socket", "socketprint"}, {"smb", "smbprint"}, {"ipp", "ippprint"},
    {"serial", "serialprint"}, {"lpd", "lpdprint"},
};

bool WantsNoSeparateJobs(Printer* printer) {
  PrintSystem* system = CurrentPrintSystem();
  if (system && system->id() == kPrintSystemBsd) return false;
  PpdFile* ppd = PrinterPpd(printer);
  return ppd && ppd->no_separate_jobs != 0;
}

const char* ProgramFor(Printer* printer) {
  std::optional<std::string> connection = GetPrinterAttr(printer, "connection");
  if (!connection) return nullptr;
  for (const Backend& backend : kBackends) {
    if (*connection == backend.connection) return backend.program;
  }
  return nullptr;
}

// Whether the child could not execute its program: it writes its errno to
// the status pipe then; a successful exec closes the pipe unwritten.
bool ExecFailed(Fd status) {
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(status.get(), &child_errno, sizeof(child_errno));
  } while (got < 0 && errno == EINTR);
  return got > 0;
}

}  // namespace

cups_file_t* OpenIOBackend(Printer* printer, char* const argv[], pid_t* pid_out) {
  if (pid_out) *pid_out = 0;
  if (printer && WantsNoSeparateJobs(printer)) return cupsFileStdout();
  const char* program = printer ? ProgramFor(printer) : nullptr;
  if (!program) return cupsFileStdout();
  std::optional<std::string> path = InstallPath(std::string("filters/") + program);
  if (!path) {
    Message("I/O backend failed!\n");
    return nullptr;
  }

  std::optional<PipePair> data = PipePair::Open(O_CLOEXEC);
  std::optional<PipePair> status = data ? PipePair::Open(O_CLOEXEC) : std::nullopt;
  if (!data || !status) {
    perror("pipe");
    return nullptr;
  }
  std::vector<std::string> args{*path};
  for (int i = 1; argv && argv[0] && argv[i]; ++i) args.emplace_back(argv[i]);
  pid_t pid = 0;
  ExecOptions options{.path = path->c_str(),
                      .in = data->read_end.get(),
                      .close1 = data->write_end.get(),
                      .pid_out = &pid,
                      .exec_status = status->write_end.get()};
  if (ExecProgramV(options, args) != 0) {
    Message("I/O backend failed!\n");
    return nullptr;
  }
  data->read_end.release();  // handed over: closed by the start
  status->write_end.reset();
  if (ExecFailed(std::move(status->read_end))) {
    WaitForChild(pid, false, 0);
    Message("I/O backend failed!\n");
    return nullptr;
  }
  cups_file_t* stream = cupsFileOpenFd(data->write_end.get(), "w");
  if (!stream) {
    perror("OpenIOBackend: fdopen");
    data->write_end.reset();  // the program sees the end of its input
    WaitForChild(pid, false, 0);
    return nullptr;
  }
  data->write_end.release();
  if (pid_out) *pid_out = pid;
  return stream;
}

}  // namespace lumivex
