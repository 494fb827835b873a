// Job submission under CUPS: a Print-Job request carrying the data, or the
// CUPS lp program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_server_program.h"
#include "printsys/job_option_words.h"
#include "printsys/print_system_host.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/streams.h"
#include "runtime/tempfile.h"
#include "runtime/text.h"
#include "runtime/uri_escape.h"
#include "runtime/users.h"

namespace lumivex {

namespace {

// The driver whose SubmitJob runs; slot 70's choices are plain functions.
CupsDriver* g_submitting = nullptr;

CupsDriver& Submitting() { return g_submitting ? *g_submitting : TheCupsDriver(); }

std::string IppDocumentFormat(Queue* queue) {
  auto planetpress = CurrentPrintSystemHost().PlanetpressDocumentFormat(queue);
  if (planetpress && planetpress->enabled) return planetpress->document_format;
  if (QueueOptionValue(queue, "raw")) return "application/vnd.cups-raw";
  if (const char* format = QueueOptionValue(queue, "document-format")) return format;
  return "application/octet-stream";
}

// A job's input into a temporary file, read back from its start: the
// caller's standard input, or a FIFO or device named as the job. The
// file is on disk, not in memory, however large the job. An invalid
// descriptor when the file cannot be made (the last error says why) or
// when the copy failed (*copy_failed): then nothing may be sent, since a
// cut job would print as if it were whole.
Fd SpoolInput(FILE* in, bool* copy_failed) {
  *copy_failed = false;
  std::string path;
  Fd fd(MakeTempFile(&path));
  if (!fd) {
    SetCupsError(IPP_STATUS_ERROR_INTERNAL, strerror(errno));
    return fd;
  }
  // Gone from the directory at once: nothing is left behind on any path.
  if (unlink(path.c_str()) != 0) perror("unlink");
  FILE* out = fdopen(dup(fd.get()), "w");
  if (!out) {
    SetCupsError(IPP_STATUS_ERROR_INTERNAL, strerror(errno));
    return Fd();
  }
  const int copy_error = CopyData(in, out);
  if (fclose(out) != 0 || copy_error) {
    Message("CopyData failed");
    *copy_failed = true;
    return Fd();
  }
  if (lseek(fd.get(), 0, SEEK_SET) != 0) {
    SetCupsError(IPP_STATUS_ERROR_INTERNAL, strerror(errno));
    return Fd();
  }
  return fd;
}

// The job's input as a file that can be sent at once: a regular file
// itself, anything else spooled first. Invalid as SpoolInput's.
Fd JobInputFile(const char* file_path, bool* copy_failed) {
  *copy_failed = false;
  if (!file_path) return SpoolInput(stdin, copy_failed);
  // A FIFO without a writer must not hang the open: it reads as empty; a
  // terminal named as the job must not become the caller's own.
  Fd document(open(file_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (!document || fcntl(document.get(), F_SETFL, 0) != 0 || fstat(document.get(), &info) != 0) {
    SetCupsError(IPP_STATUS_ERROR_DOCUMENT_ACCESS, strerror(errno));
    return Fd();
  }
  if (S_ISREG(info.st_mode)) return document;
  FILE* in = fdopen(document.get(), "r");
  if (!in) {
    SetCupsError(IPP_STATUS_ERROR_INTERNAL, strerror(errno));
    return Fd();
  }
  document.release();
  Fd spooled = SpoolInput(in, copy_failed);
  fclose(in);
  return spooled;
}

}  // namespace

int CupsDriver::SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args,
                          int copies, int priority) {
  if (!submit_job_) return NotAvailable("SubmitJob", 0);
  CupsDriver* outer = std::exchange(g_submitting, this);
  const int result = submit_job_(queue, file_path, extra_args, copies, priority);
  g_submitting = outer;
  return result;
}

int CupsDriver::SubmitJobIpp(Queue* queue, const char* file_path, const char* const*, int copies,
                             int priority) {
  return Submitting().SubmitIpp(queue, file_path, copies, priority);
}

int CupsDriver::SubmitJobLp(Queue* queue, const char* file_path, const char* const* extra_args,
                            int copies, int priority) {
  return Submitting().SubmitLp(queue, file_path, extra_args, copies, priority);
}

std::string CupsDriver::ServerHostPort() const {
  std::string host =
      settings_.address && !settings_.address->empty() ? *settings_.address : "127.0.0.1";
  // An IPv6 address needs its brackets before the port.
  if (host.find(':') != std::string::npos && host.front() != '[') {
    std::string bracketed(1, '[');
    bracketed += host;
    bracketed += ']';
    host = std::move(bracketed);
  }
  if (settings_.port > 0) {
    host += ':';
    host += std::to_string(settings_.port);
  }
  return host;
}

int CupsDriver::SubmitIpp(Queue* queue, const char* file_path, int copies, int priority) {
  if (!queue) return 0;
  // The job is read in whole before the call's deadline starts: how slowly
  // its writer produces it is no part of the server's time.
  bool copy_failed = false;
  Fd document = JobInputFile(file_path, &copy_failed);
  if (copy_failed) return 0;
  if (!document) {
    Message("print-job failed: %s\n", ippErrorString(GetCupsGlobals().last_error));
    return 0;
  }
  Operation operation(*this);
  HttpConnection http = Connect();
  if (!http) return 0;
  const std::string& name = AsCups(queue)->name;
  IppRequest request = NewRequest(IPP_OP_PRINT_JOB);
  ipp_t* r = request.get();
  ipp_attribute_t* user = ippFindAttribute(r, "requesting-user-name", IPP_TAG_NAME);
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(name.c_str()).c_str());
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               IppDocumentFormat(queue).c_str());
  // The job belongs to whoever prints, as with lp, not to the user the
  // driver administers as.
  if (const std::string me = GetUserName(); user && !me.empty())
    ippSetString(r, &user, 0, me.c_str());
  const char* job_name = QueueOptionValue(queue, "job-name");
  if (!job_name && file_path) job_name = BaseName(file_path);
  if (job_name) ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_name);
  ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-priority", priority);
  ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "copies", copies);
  CurrentPrintSystemHost().EncodeJobOptions(r, queue);
  const std::string resource = "/printers/" + PercentEncode(name, uri_part::kSegment);
  return Send(http.get(), std::move(request), resource.c_str(), "print-job failed: %s\n",
              document.get())
                 .ok()
             ? 1
             : 0;
}

int CupsDriver::SubmitLp(Queue* queue, const char* file_path, const char* const* extra_args,
                         int copies, int priority) {
  if (!queue || !settings_.lpr) return 0;
  // lp looks the destination up as it reads -d: the server comes first.
  std::vector<std::string> argv = {
      *settings_.lpr,
      "-h" + ServerHostPort(),
      "-d" + AsCups(queue)->name,
      "-n" + std::to_string(copies),
      // lp refuses a priority outside 1..100 and would print nothing.
      "-p" + std::to_string(std::clamp(priority, 1, 100)),
  };
  // Every option: when the argument list is too long for the system, lp
  // does not start and the submission fails with exec's report. lp reads
  // each as option text: a word that would read as other options stops
  // the job.
  // A password on lp's command line would show to every local user: such
  // a job goes over IPP or not at all.
  if (!NoPasswordOnCommandLine(CurrentPrintSystemHost().JobPasswordOptions(queue))) return 0;
  std::optional<std::vector<std::string>> options =
      LpOptionArguments(CurrentPrintSystemHost().JobOptionArguments(queue));
  if (!options) return 0;
  argv.insert(argv.end(), options->begin(), options->end());
  for (const char* const* arg = extra_args; arg && *arg; ++arg) argv.emplace_back(*arg);
  // lp ignores -T: the type must travel as the document-format option.
  if (auto planetpress = CurrentPrintSystemHost().PlanetpressDocumentFormat(queue))
    argv.push_back("-odocument-format=" + planetpress->document_format);
  // lp sends its input as it reads it, under the deadline it runs within:
  // standard input, a FIFO or a device is read in whole first, so that
  // the time its writer takes is not the server's. lp gets it as its
  // standard input, with the name it had as the title.
  Fd input;
  struct stat info;
  if (!file_path || stat(file_path, &info) != 0 || !S_ISREG(info.st_mode)) {
    bool copy_failed = false;
    input = JobInputFile(file_path, &copy_failed);
    if (!input) {
      if (!copy_failed) Message("lp not run: %s\n", GetCupsGlobals().last_status_message.c_str());
      return 0;
    }
    if (file_path && !QueueOptionValue(queue, "job-name"))
      argv.push_back("-t" + std::string(BaseName(file_path)));
  } else {
    // A file named "-hhost" would send standard input to another server.
    argv.push_back(FileOperand(file_path));
  }
  Operation operation(*this);
  return CupsRunServerProgram({.path = settings_.lpr->c_str(), .in = input ? input.release() : 0},
                              argv, ServerName()) == 0
             ? 1
             : 0;
}

}  // namespace lumivex
