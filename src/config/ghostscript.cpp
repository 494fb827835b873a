#include "config/ghostscript.h"

#include <fcntl.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_ppd.h"
#include "ppd/page_sizes.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

// A size in points cut to a whole number; none when it is no number an int
// can hold.
std::optional<int> WholePoints(float points) {
  if (!(points > static_cast<float>(INT_MIN) && points < static_cast<float>(INT_MAX)))
    return std::nullopt;
  return static_cast<int>(points);
}

// The input as Ghostscript's last argument. A path that begins with "-" or
// "@" would be read as a switch (such as -dNOSAFER) or as a file of further
// arguments: it is passed as "./" and the path.
std::string InputArgument(const char* path) {
  if (path == nullptr) return "-";
  if (path[0] == '@') return std::string("./") + path;
  return FileOperand(path);
}

}  // namespace

cups_file_t* RunGhostscript(Printer* printer, const char* device, const char* input_path,
                            cups_file_t* input, pid_t* pid_out) {
  std::optional<PipePair> output = PipePair::Open(O_CLOEXEC);
  if (!output) {
    perror("gs: pipe");
    return nullptr;
  }
  const char* program = GetGlobalOption("ghostscript");
  if (program == nullptr) program = "gs";

  std::vector<std::string> argv = {program,
                                   "-dNOPAUSE",
                                   "-dBATCH",
                                   "-dSAFER",
                                   "-q",
                                   "-sOutputFile=-",
                                   std::string("-sDEVICE=") + (device ? device : "")};
  if (printer != nullptr) {
    const int resolution = PrinterResolution(printer);
    if (resolution == 0) {
      Message("%s", Translate("Ghostscript call failed: Printing resolution is 0!\n"));
      return nullptr;
    }
    argv.push_back("-r" + std::to_string(resolution));
    // Without a PPD or a marked size Ghostscript keeps its own page size.
    const PpdSize* size = PrinterPpd(printer) ? PpdPageSize(PrinterPpd(printer), nullptr) : nullptr;
    const std::optional<int> width = size ? WholePoints(size->width) : std::nullopt;
    const std::optional<int> length = size ? WholePoints(size->length) : std::nullopt;
    if (width && length) {
      argv.push_back("-dDEVICEWIDTHPOINTS=" + std::to_string(*width));
      argv.push_back("-dDEVICEHEIGHTPOINTS=" + std::to_string(*length));
    }
  }
  argv.push_back(InputArgument(input_path));

  // ExecProgramV takes over the descriptors it is given: Ghostscript gets a
  // duplicate, and the stream keeps its own for the caller to close.
  Fd in;
  if (input != nullptr) {
    in.reset(fcntl(cupsFileNumber(input), F_DUPFD_CLOEXEC, 3));
    if (!in) {
      perror("gs: dup");
      return nullptr;
    }
  }
  ExecOptions options;
  options.path = program;
  options.in = in.get() > 0 ? in.get() : 0;
  options.out = output->write_end.get();
  options.close1 = output->read_end.get();
  options.pid_out = pid_out;
  if (ExecProgramV(options, argv) != 0) return nullptr;
  in.release();
  output->write_end.release();

  cups_file_t* stream = cupsFileOpenFd(output->read_end.get(), "rb");
  if (stream != nullptr) output->read_end.release();
  return stream;
}

}  // namespace lumivex
