// Reading the DSC comments between "%!PS-Adobe" and "%%EndComments".
#include "jobs/ps_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "ppd/page_sizes.h"
#include "ppd/records.h"
#include "runtime/handles.h"
#include "runtime/regular_file.h"

namespace lumivex {

namespace {

constexpr size_t kLineSize = 1024;

// The file for reading, when it is a regular file: a FIFO or device would
// stall the scan.
StdioFile OpenRegular(const char* path) {
  Fd fd = OpenRegularFile(path);
  if (!fd) return nullptr;
  StdioFile file(fdopen(fd.get(), "r"));
  if (file) fd.release();
  return file;
}

// The next line without its end, at most 1023 characters; the rest of a
// longer line is dropped, so that it never reads as a line of its own.
// cr_ends: a carriage return ends a line too (files with Mac line ends).
// false at the end of the file.
bool ReadHeaderLine(FILE* file, std::string* line, bool cr_ends = false) {
  line->clear();
  int c;
  bool any = false;
  while ((c = getc(file)) != EOF) {
    any = true;
    if (c == '\n' || (cr_ends && c == '\r')) return true;
    if (line->size() < kLineSize - 1) *line += static_cast<char>(c);
  }
  return any;
}

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string WithoutCr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> GetPSTitle(const char* path) {
  StdioFile file = OpenRegular(path);
  std::string line;
  if (!file || !ReadHeaderLine(file.get(), &line, true) || !StartsWith(line, "%!PS-Adobe")) {
    return std::nullopt;
  }
  while (ReadHeaderLine(file.get(), &line, true)) {
    line = WithoutCr(line);
    if (line.empty()) continue;
    if (line[0] != '%' || StartsWith(line, "%%EndComments")) return std::nullopt;
    // The keyword and the one character after it go; a bare keyword is an
    // empty title.
    if (StartsWith(line, "%%Title:")) return line.size() > 9 ? line.substr(9) : "";
  }
  return std::nullopt;
}

int ScanPSHeader(Printer* printer, const char* path) {
  StdioFile file = OpenRegular(path);
  std::string line;
  if (!file || !ReadHeaderLine(file.get(), &line) || !StartsWith(line, "%!PS-Adobe")) return 0;
  const int eps = line.find("EPSF") != std::string::npos ? 1 : 0;
  if (!printer) return eps;

  LoadPrinterPpd(printer);
  PpdFile* ppd = PrinterPpd(printer);
  PpdSize* size = nullptr;
  float llx = 0, lly = 0, urx = 0, ury = 0;
  bool sizes_named = false;
  while (ReadHeaderLine(file.get(), &line)) {
    line = WithoutCr(line);
    if (line.empty() || line[0] != '%' || StartsWith(line, "%%EndComments")) break;
    if (StartsWith(line, "%%BoundingBox:")) {
      float box[4];
      // "(atend)" and other unreadable boxes say nothing about the page; nor
      // does "nan", which every size would seem to hold.
      if (std::sscanf(line.c_str(), "%%%%BoundingBox: %f %f %f %f", &box[0], &box[1], &box[2],
                      &box[3]) == 4 &&
          std::all_of(box, box + 4, [](float value) { return std::isfinite(value); })) {
        size = PpdPageSize(ppd, nullptr);
        llx = box[0], lly = box[1], urx = box[2], ury = box[3];
      }
    } else if (StartsWith(line, "%%DocumentPaperSizes")) {
      char word[100];
      if (std::sscanf(line.c_str(), "%*s %99s", word) == 1) {
        SetPrinterOption(printer, "PageSize", word, 0, 0, 0);
        sizes_named = true;
      }
    }
  }
  file.reset();
  if (!size || sizes_named) return eps;

  // IPP's landscape (4) and reverse landscape (5) turn the page.
  const char* orientation = GetCurrentOptionValue(printer, "orientation-requested");
  const bool landscape = orientation && (orientation[0] == '4' || orientation[0] == '5');
  const bool fits = landscape ? urx <= size->length && ury <= size->width
                              : urx <= size->width && ury <= size->length;
  if (fits) return eps;
  PpdSize* best = landscape ? PpdBestPageSize(ppd, lly, llx, ury, urx)
                            : PpdBestPageSize(ppd, llx, lly, urx, ury);
  if (best) SetPrinterOption(printer, "PageSize", best->name.c_str(), 0, 0, 0);
  return eps;
}

}  // namespace lumivex
