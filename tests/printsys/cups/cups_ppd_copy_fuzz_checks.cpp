#include "cups_ppd_copy_fuzz_checks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "cups_ppd_fixture.h"
#include "ppd/marking.h"
#include "ppd/open_close.h"
#include "printsys/cups/cups_ppd_source.h"
#include "printsys/cups/cups_queue_admin.h"
#include "runtime/handles.h"

namespace cups_ppd_copy_fuzz {

namespace {

using namespace lumivex;

int MemoryFile(const std::string& content) {
  int fd = memfd_create("ppdcopy", MFD_CLOEXEC);
  if (fd >= 0 &&
      write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    close(fd);
    return -1;
  }
  if (fd >= 0) lseek(fd, 0, SEEK_SET);
  return fd;
}

PpdFile* Record() {
  static PpdFile* ppd = [] {
    PpdFilePtr parsed = PpdOpenFd(MemoryFile(cups_testing::SmallPpd()));
    if (parsed) {
      PpdMarkDefaults(parsed.get());
      PpdMarkOption(parsed.get(), "PageSize", "A4");
      PpdMarkOption(parsed.get(), "Duplex", "DuplexNoTumble");
    }
    return parsed.release();
  }();
  return ppd;
}

// The lines as a plain reading gives them: LF, CR and CR LF end one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string Exercise(const std::string& input) {
  if (!Record()) return "the small PPD does not parse";
  Fd in(MemoryFile(input));
  Fd out(memfd_create("ppdcopyout", MFD_CLOEXEC));
  if (!in || !out) return "";  // no memory files: nothing to check
  const bool gzip = input.size() >= 2 && input[0] == '\x1f' && input[1] == '\x8b';
  // The upload's check: all of a plain file; a gzip one only to its verified
  // end, which the reader must not read past.
  const std::optional<long long> whole = CupsWholePpdLength(in.get());
  if (!gzip && whole != static_cast<long long>(input.size())) return "a plain input not whole";
  {
    CupsFile from(cupsFileOpenFd(dup(in.get()), "r"));
    CupsFile to(cupsFileOpenFd(dup(out.get()), "w"));
    if (!from || !to) return "cannot open the files";
    if (!CupsCopyPpdDefaults(from.get(), to.get(), Record())) return "the copy failed";
    if (whole && cupsFileTell(from.get()) > *whole) return "read past the verified end";
  }
  std::string copy;
  char buffer[4096];
  lseek(out.get(), 0, SEEK_SET);
  for (ssize_t got; (got = read(out.get(), buffer, sizeof buffer)) > 0;) copy.append(buffer, got);

  // A gzip input is read decompressed: only plain inputs are compared line
  // by line.
  if (gzip) return "";
  if (copy.find('\r') != std::string::npos) return "a carriage return in the copy";
  if (!copy.empty() && copy.back() != '\n') return "the copy does not end with a line feed";
  const std::vector<std::string> want = Lines(input);
  const std::vector<std::string> got = Lines(copy);
  if (want.size() != got.size())
    return "lines in: " + std::to_string(want.size()) + ", out: " + std::to_string(got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const bool is_default = want[i].starts_with("*Default");
    if (!is_default && got[i] != want[i]) return "line " + std::to_string(i) + " changed";
    if (is_default && got[i] != CupsDefaultLine(want[i], Record()))
      return "default line " + std::to_string(i) + " not as rewritten";
  }
  return "";
}

}  // namespace cups_ppd_copy_fuzz
