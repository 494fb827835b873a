// The PPD copy of UpdateQueueDefaults and the upload of it, with the
// printer's options as the user's lpoptions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "ppd/page_sizes.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_ppd_source.h"
#include "printsys/cups/cups_queue_admin.h"
#include "printsys/cups/cups_stored_options.h"
#include "printsys/print_system_host.h"
#include "runtime/messages.h"
#include "runtime/option_words.h"
#include "runtime/regular_file.h"
#include "runtime/tempfile.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

constexpr std::string_view kDefault = "*Default";

// Points with two decimals and a "." whatever the locale: the server reads
// the PPD in C.
std::string Points(float value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                    std::chars_format::fixed, 2);
  return error == std::errc() ? std::string(text, end) : std::string("0.00");
}

}  // namespace

int CupsOpenPpdFile(const char* path) {
  Fd fd = OpenRegularFile(path);
  return fd ? fd.release() : -1;
}

WholePpd CupsOpenWholePpd(const char* path) {
  WholePpd ppd;
  ppd.fd.reset(CupsOpenPpdFile(path));
  if (!ppd.fd) return ppd;
  if (const std::optional<long long> length = CupsWholePpdLength(ppd.fd.get())) {
    ppd.length = *length;
    return ppd;
  }
  ppd.fd.reset();
  ppd.cut = true;
  CupsReportCutPpd(path);
  return ppd;
}

void CupsReportCutPpd(const char* path) {
  Message(Translate("The PPD file %s is damaged or cut short: it was not uploaded."), path);
}

bool CupsReadPpdLine(cups_file_t* file, std::string& line) {
  line.clear();
  int c = cupsFileGetChar(file);
  if (c == -1) return false;
  for (; c != -1; c = cupsFileGetChar(file)) {
    if (c == '\n') break;
    if (c == '\r') {
      if (cupsFilePeekChar(file) == '\n') cupsFileGetChar(file);
      break;
    }
    line += static_cast<char>(c);
  }
  return true;
}

std::string CupsDefaultLine(const std::string& line, PpdFile* ppd) {
  if (!ppd || !line.starts_with(kDefault)) return line;
  const size_t end = line.find_first_of(": \t", kDefault.size());
  const std::string keyword = line.substr(kDefault.size(), end - kDefault.size());
  const bool region = keyword == "PageRegion";
  PpdChoice* choice = PpdFindMarkedChoice(ppd, region ? "PageSize" : keyword.c_str());
  if (!choice) return line;
  const std::string name(choice->choice.view());
  if (region) {
    // A PageRegion default must be one of PageRegion's own fixed sizes: a
    // custom size has none, and the bare "Custom" names no size.
    PpdOption* own = PpdFindOption(ppd, "PageRegion");
    if (name == "Custom" || !own || !PpdFindChoice(own, name.c_str())) return line;
  } else if (keyword == "PageSize" && name == "Custom") {
    PpdSize* size = PpdPageSize(ppd, "Custom");
    if (!size) return line;
    return "*DefaultPageSize: Custom." + Points(size->width) + "x" + Points(size->length);
  }
  return "*Default" + keyword + ": " + name;
}

bool CupsCopyPpdDefaults(cups_file_t* from, cups_file_t* to, PpdFile* ppd) {
  std::string line;
  while (CupsReadPpdLine(from, line)) {
    line = CupsDefaultLine(line, ppd);
    line += '\n';
    if (cupsFileWrite(to, line.data(), line.size()) < 0) return false;
  }
  return true;
}

namespace {

// Why lpoptions would not store the option so that it reads back as itself;
// nullptr when it would. Besides what no option text carries: it stores an
// empty value as the bare name, which a "no" in front makes another option,
// and a tab unquoted, which ends the value there.
const char* LpoptionsProblem(const std::string& word, const QueueOption& option) {
  if (const char* problem = OptionWordProblem(word)) return problem;
  if (!option.value) return nullptr;
  if (option.value->empty()) return OptionWordProblem(BareOptionWord(option.name));
  if (option.value->find('\t') != std::string::npos) return "a tab";
  return nullptr;
}

}  // namespace

int CupsDriver::UpdateQueueDefaults(Printer* printer) {
  Operation operation(*this);
  HttpConnection http = Connect();
  if (!http) return 0;
  PrintSystemHost& host = CurrentPrintSystemHost();
  const char* name = host.PrinterQueueName(printer);
  int uploaded = 0;
  std::string temp_path;
  if (Fd made{MakeTempFile(&temp_path)}; made && name) {
    std::optional<std::string> ppd_path = host.PrinterPpdFile(printer);
    // Only a PPD read to its verified end goes up: a cut one would replace
    // the server's whole one.
    WholePpd ppd = ppd_path ? CupsOpenWholePpd(ppd_path->c_str()) : WholePpd{};
    CupsFile from(ppd.fd ? cupsFileOpenFd(ppd.fd.get(), "r") : nullptr);
    if (from) ppd.fd.release();  // the file's reader closes it now
    CupsFile to(from ? cupsFileOpen(temp_path.c_str(), "w") : nullptr);
    bool copied = to && CupsCopyPpdDefaults(from.get(), to.get(), host.PrinterPpd(printer));
    const bool read_whole = from && cupsFileTell(from.get()) == ppd.length;
    if (copied && !read_whole) CupsReportCutPpd(ppd_path->c_str());
    copied = copied && read_whole && cupsFileClose(to.release()) == 0;
    Fd body(copied ? open(temp_path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (body) {
      IppRequest request = NewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
      ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   PrinterUri(name).c_str());
      uploaded =
          Send(http.get(), std::move(request), "/admin/", "add-printer failed: %s\n", body.get())
              .ok();
    }
  }
  if (!temp_path.empty()) unlink(temp_path.c_str());
  http.reset();

  CupsQueue* queue = AsCups(host.PrinterQueue(printer));
  if (queue && queue->options && settings_.lpoptions) {
    // The user's options belong with the server the queue is on.
    const std::vector<std::string> queue_argv = {"lpoptions", "-h", ServerHostPort(), "-p",
                                                 queue->name};
    CupsLpoptionsRun run{.program = settings_.lpoptions->c_str(),
                         .argv = queue_argv,
                         .host = ServerName(),
                         .what = "store the options of " + ControlBytesMasked(queue->name),
                         .list_argv = queue_argv};
    std::vector<std::string> texts;
    const char* problem = nullptr;
    for (QueueOption* option = queue->options.get(); option && !problem;
         option = option->next.get()) {
      // Quoted as for lp: lpoptions splits "-o" texts at blanks. A line end
      // would start a line of its own in the lpoptions file.
      texts.push_back(OptionWordFor(option->name, option->value));
      run.argv.push_back("-o");
      run.argv.push_back(texts.back());
      if ((problem = LpoptionsProblem(texts.back(), *option)))
        Message("lpoptions not run: option '%s' has %s\n", ControlBytesMasked(option->name).c_str(),
                problem);
    }
    // Defaults that reached the server but not the user's options are half
    // an update. Not run once the upload has run out of time: the same server.
    if (problem) return 0;
    run.stored = [&](const LpoptionsFile& file) { return LpoptionsHold(file, queue->name, texts); };
    run.listed = [&](const CupsOptions& listed) { return OptionsHold(listed, texts); };
    if (!CupsChangeUserOptions(queue->name, LpoptionsMark::kKeep, {std::move(run)})) return 0;
  }
  return uploaded;
}

}  // namespace lumivex
