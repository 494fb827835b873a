#include "code_template_fuzz_checks.h"

#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ppd/code_templates.h"
#include "ppd/jcl.h"
#include "ppd/job_marking.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "ppd/open_close.h"
#include "ppd/value_options.h"
#include "runtime/job_values.h"

namespace code_template_fuzz {

namespace {

using namespace lumivex;

// A PJL printer whose templates put the job's texts into PJL and PostScript.
constexpr std::string_view kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*JCLBegin: \"<1B>%-12345X@PJL JOB<0A>@PJL SET RESOLUTION=600<0A>\"\n"
    "*JCLToPSInterpreter: \"@PJL ENTER LANGUAGE = POSTSCRIPT<0A>\"\n"
    "*JCLEnd: \"<1B>%-12345X@PJL EOJ<0A><1B>%-12345X\"\n"
    "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4: \"a4\"\n"
    "*CloseUI: *PageSize\n*PaperDimension A4: \"595 842\"\n"
    "*%EFIJobNote *JCLNote/Note: \"200 Alpha Hidden\"\n"
    "*%Notes1: \"@PJL COMMENT NOTE=<22><*JCLNote><22> USER=<22><*LumivexUsername><22> "
    "JOB=<22><*LumivexJobname><22><0A>\"\n"
    "*CloseUI: *JCLNote\n"
    "*CloseGroup: JCL\n"
    "*%EFIRange *JCLCopies/Copies: \"(1;999;1;1):@PJL SET QTY=<*JCLCopies><0A>\"\n"
    "*CloseUI: *JCLCopies\n"
    "*CloseGroup: JCL\n"
    "*%EFIJobNote *EFNote/Note: \"200 Alpha\"\n"
    "*%Instruct: \"(<*EFNote>) (<*LumivexUsername>) (<*LumivexJobname>) show\"\n"
    "*CloseUI: *EFNote\n";

// The lines a header may hold, in order; job text only ever follows these.
constexpr std::string_view kHeaderLines[] = {
    "\x1b%-12345X@PJL",
    "@PJL SET RESOLUTION=600",
    "@PJL JOB NAME = \"",
    "@PJL RDYMSG DISPLAY = \"",
};
constexpr std::string_view kSetupLines[] = {"@PJL COMMENT NOTE=\"", "@PJL SET QTY="};
constexpr std::string_view kEnterLine = "@PJL ENTER LANGUAGE = POSTSCRIPT";

PpdFilePtr OpenPpd() {
  int fd = memfd_create("ppd", 0);
  if (fd < 0) return nullptr;
  if (write(fd, kPpd.data(), kPpd.size()) != static_cast<ssize_t>(kPpd.size())) {
    close(fd);
    return nullptr;
  }
  lseek(fd, 0, SEEK_SET);
  return PpdOpenFd(fd);  // the file owns the descriptor from here
}

std::string Emitted(PpdFile* ppd, const std::string& user, const std::string& title) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return {};
  PpdEmitJCL(ppd, out, 7, user.c_str(), title.c_str());
  fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The header's lines: the fixed ones, then any of the setup lines (a setup
// code cut at the bound drops its line), then the language switch.
std::string CheckHeader(std::string_view header) {
  if (header.empty() || header.back() != '\n') return "the header does not end a line";
  std::vector<std::string_view> lines = Lines(header);
  size_t at = 0;
  for (std::string_view start : kHeaderLines) {
    if (at >= lines.size() || !lines[at].starts_with(start))
      return "header line " + std::to_string(at) + " is not " + std::string(start);
    ++at;
  }
  for (std::string_view start : kSetupLines)
    if (at < lines.size() && lines[at].starts_with(start)) ++at;
  if (at + 1 != lines.size() || lines[at] != kEnterLine)
    return "the header has a line " + std::to_string(at) +
           " of its own: " + std::string(lines[std::min(at, lines.size() - 1)].substr(0, 80));
  for (size_t i = 1; i < header.size(); ++i) {
    const auto c = static_cast<unsigned char>(header[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return "a control byte in the header";
  }
  return "";
}

}  // namespace

std::string Exercise(std::string_view input) {
  std::string fields[3];
  for (std::string& field : fields) {
    const size_t end = input.find('\0');
    field = std::string(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  const std::string& user = fields[0];
  const std::string& title = fields[1];

  PpdFilePtr ppd = OpenPpd();
  if (!ppd) return "the printer description does not parse";
  PpdMarkDefaults(ppd.get());
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(fields[2].c_str(), 0, &options);
  PpdMarkOptions(ppd.get(), count, options);
  cupsFreeOptions(count, options);
  SetJobUser(user.c_str());
  SetJobTitle(title.c_str());

  std::string fault;
  for (const char* keyword : {"JCLNote", "JCLCopies", "EFNote"}) {
    PpdOption* option = PpdFindOption(ppd.get(), keyword);
    if (!option) {
      fault = std::string("no option ") + keyword;
      break;
    }
    if (PpdSubstituteOptionCode(option).size() > kPpdCodeLimit) {
      fault = std::string("the code of ") + keyword + " passes the bound";
      break;
    }
  }
  if (fault.empty()) {
    // Every block: its header line, the code and the 36-byte trailer.
    const std::string blocks = PpdEfiOptionsText(ppd.get());
    if (blocks.size() > 3 * (kPpdCodeLimit + 1024 + 36))
      fault = "the value option blocks pass the bound";
  }
  if (fault.empty()) fault = CheckHeader(Emitted(ppd.get(), user, title));
  SetJobUser(nullptr);
  SetJobTitle(nullptr);
  return fault;
}

}  // namespace code_template_fuzz
