// The typing branch of OpenJob: the job's MIME type picks a conversion
// filter of the suite, which runs on pipes; compressed data without a filter
// goes through a decompressing child.
#include "jobs/job_typing.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/option_strings.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "jobs/mime.h"
#include "printsys/queue.h"
#include "runtime/handles.h"
#include "runtime/job_data.h"
#include "runtime/job_values.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/settings.h"
#include "runtime/signals.h"
#include "runtime/tempfile.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

MimeDatabasePtr g_database;
bool g_failed = false;

// The queue options that typing sets for one job, with the values they had
// before, put back when the next job starts.
struct JobQueueOptions {
  Queue* queue = nullptr;
  std::vector<std::pair<std::string, std::optional<std::string>>> before;

  void Set(Queue* target, const char* name, const char* value) {
    if (!target) return;
    if (target != queue) Restore();
    queue = target;
    const bool saved = std::any_of(before.begin(), before.end(),
                                   [&](const auto& entry) { return entry.first == name; });
    if (!saved) {
      const char* old = QueueOptionValue(target, name);
      before.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    SetQueueOption(target, name, value);
  }
  void Restore() {
    for (auto& [name, value] : before) {
      if (value) {
        SetQueueOption(queue, name.c_str(), value->c_str());
      } else {
        RemoveQueueOption(queue, name.c_str());
      }
    }
    before.clear();
    queue = nullptr;
  }
};

JobQueueOptions g_job_options;

struct Conversion {
  const char* filter;
  const char* content_type;
};

Conversion ConversionFor(int doc_class) {
  switch (doc_class) {
    case kDocImage:
      return {"imagetops", nullptr};
    case kDocText:
      return {"texttops", nullptr};
    case kDocShellScript:
      return {"texttops", "application/x-shell"};
    case kDocPerlScript:
      return {"texttops", "application/x-perl"};
    case kDocCSource:
      return {"texttops", "application/x-csource"};
    case kDocHpgl:
      return {"hpgltops", nullptr};
    case kDocPdf:
      return {"pdftops", nullptr};
    default:
      return {nullptr, nullptr};
  }
}

// Writes the whole block to the descriptor; false when a write fails.
bool WriteAllTo(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// Copies the data of the descriptor to its end, unpacked when unpack is
// set (else as it is stored); false after a reported failure.
bool CopyJobData(int from, int to, bool unpack, const char* source) {
  JobDataReader reader(from, unpack);
  char buffer[8192];
  for (;;) {
    const ssize_t got = reader.Read(buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      ReportJobReadFailure(reader, source);
      return false;
    }
    if (!WriteAllTo(to, buffer, static_cast<size_t>(got))) return false;
  }
}

// A child that copies the job, unpacked, into write_end and ends; it fails
// (reported, with a non-zero exit) when the compressed data is damaged.
// The parent's pipe ends are the caller's to close. 0 when fork fails.
pid_t StartUncompression(cups_file_t* job, int write_end, const char* source) {
  SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
  pid_t pid = fork();
  if (pid == 0) {
    // Nothing but the job and its pipe end: the reader must see the end of
    // the data when this child is done. The job's descriptor is read
    // itself: the stream would end quietly where the data is damaged.
    const int from = cupsFileNumber(job);
    CloseOtherDescriptors(from, write_end);
    // The job was typed and rewound, which may leave the descriptor where
    // the library's buffer had read to: its data starts at the start.
    lseek(from, 0, SEEK_SET);
    _exit(CopyJobData(from, write_end, true, source) ? 0 : 1);
  }
  if (pid < 0) {
    perror("fork");
    pid = 0;
  } else {
    AddChild(pid, "uncompression");
  }
  SetSignalHandler(SIGCHLD, previous);
  return pid;
}

// The copies for the filter: the queue's num-copies when it is a number.
std::string Copies(Printer* printer) {
  const char* copies = printer ? GetPrinterQueueOption(printer, "num-copies") : nullptr;
  return IsNumber(copies) ? copies : "1";
}

// Standard input cannot be typed in place: it goes to a temporary file,
// removed at once (the stream that reads it stays usable). nullptr after a
// reported failure.
cups_file_t* CopyOfStandardInput(MimeDatabase* database, MimeType** type, int* compressed) {
  std::string path;
  Fd fd(MakeTempFile(&path));
  if (!fd) {
    perror("OpenJob: fdopen");
    return nullptr;
  }
  struct Unlink {
    std::string path;
    ~Unlink() { unlink(path.c_str()); }
  } remove_copy{path};
  // The bytes as they came: compressed data is unpacked (and checked)
  // where the job is handed on.
  bool ok = CopyJobData(STDIN_FILENO, fd.get(), false, nullptr);
  if (close(fd.release()) != 0) ok = false;
  if (!ok) {
    perror("OpenJob: copy");
    return nullptr;
  }
  *type = MimeTypeOfFile(database, path.c_str(), nullptr, compressed);
  return cupsFileOpen(path.c_str(), "r");
}

// Starts the filter on the job; the stream of its output, or the job
// itself, unconverted, when it cannot be started. nullptr after a reported
// failure.
cups_file_t* RunConversion(Printer* printer, CupsFile job, bool compressed,
                           const Conversion& conversion, const char* source) {
  std::optional<std::string> path = InstallPath(std::string("filters/") + conversion.filter);
  std::optional<PipePair> output = PipePair::Open(O_CLOEXEC);
  if (!output) {
    perror("Running tops filter: pipe");
    return nullptr;
  }
  std::optional<PipePair> input;
  if (compressed && !(input = PipePair::Open(O_CLOEXEC))) {
    perror("Running tops filter: cpipe");
    return nullptr;
  }
  Fd filter_input(input ? input->read_end.release()
                        : fcntl(cupsFileNumber(job.get()), F_DUPFD_CLOEXEC, 3));
  const char* name = printer ? PrinterName(printer) : nullptr;
  std::vector<std::string> argv{
      path.value_or(""), name ? name : "<none>",
      JobUser(),         JobTitle(),
      Copies(printer),   printer ? FilterOptionString(printer, nullptr, 3) : ""};
  ExecOptions options{
      .path = argv[0].c_str(), .in = filter_input.get(), .out = output->write_end.get()};
  if (conversion.content_type)
    options.env.push_back(std::string("CONTENT_TYPE=") + conversion.content_type);
  if (!path || !filter_input || ExecProgramV(options, argv) != 0) {
    Message("Conversion filter %s failed!", conversion.filter);
    cupsFileRewind(job.get());
    return job.release();
  }
  filter_input.release();  // handed over: closed by the start
  output->write_end.release();
  // Without the copy (fork failed, reported) the filter reads an empty job.
  if (input) StartUncompression(job.get(), input->write_end.get(), source);
  input.reset();
  job.reset();
  cups_file_t* stream = cupsFileOpenFd(output->read_end.get(), "r");
  if (stream) output->read_end.release();
  return stream;
}

cups_file_t* Uncompressed(CupsFile job, const char* source) {
  std::optional<PipePair> pipe = PipePair::Open(O_CLOEXEC);
  if (!pipe) {
    perror("Running tops filter: pipe");
    return nullptr;
  }
  if (!StartUncompression(job.get(), pipe->write_end.get(), source)) {
    cupsFileRewind(job.get());
    return job.release();  // it decompresses when read
  }
  pipe->write_end.reset();
  job.reset();
  cups_file_t* stream = cupsFileOpenFd(pipe->read_end.get(), "r");
  if (stream) pipe->read_end.release();
  return stream;
}

cups_file_t* Convert(Printer* printer, cups_file_t* job_stream, const char* name) {
  // Each job starts from the queue options as they were before typing; a
  // record of another queue (the printer's may have gone) is only dropped.
  Queue* queue = printer ? PrinterQueue(printer) : nullptr;
  if (g_job_options.queue == queue) {
    g_job_options.Restore();
  } else {
    g_job_options = JobQueueOptions{};
  }
  if (!g_database) {
    g_database = MimeMergeDirectory(MimeNewDatabase(), GetInstallDir(), GetInstallDir());
  }
  MimeType* type = nullptr;
  int compressed = 0;
  CupsFile job;
  if (job_stream == cupsFileStdin()) {
    job.reset(CopyOfStandardInput(g_database.get(), &type, &compressed));
  } else {
    job.reset(job_stream);
    type = MimeTypeOfOpenFile(g_database.get(), job.get(), name && *name ? name : nullptr,
                              &compressed);
    cupsFileRewind(job.get());
  }
  const int doc_class = MimeTypeToDocClass(type);
  if (doc_class == kDocImage) {
    g_job_options.Set(queue, "dis-p2p", "true");
    g_job_options.Set(queue, "emit-jcl", "false");
  } else if (doc_class == kDocOther) {
    g_job_options.Set(queue, "raw", "true");
  }
  if (!job) return nullptr;
  const Conversion conversion = ConversionFor(doc_class);
  const char* source = name && *name ? name : "standard input";
  if (conversion.filter)
    return RunConversion(printer, std::move(job), compressed, conversion, source);
  if (compressed) return Uncompressed(std::move(job), source);
  return job.release();
}

}  // namespace

cups_file_t* TypeAndConvertJob(Printer* printer, cups_file_t* job, const char* name) {
  cups_file_t* result = Convert(printer, job, name);
  g_failed = result == nullptr;
  return result;
}

void ReleaseJobTyping() {
  g_database.reset();
  g_job_options.Restore();
  g_failed = false;
}

bool JobInputFailed() { return g_failed; }

}  // namespace lumivex
