// Helpers for the PPD tests: parse or read a PPD held in a string, through an
// anonymous memory file, so no test needs a real path.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ppd/ppd.h"
#include "runtime/cups_globals.h"
#include "runtime/handles.h"

namespace ppdtest {

// A descriptor positioned at the start of `content`.
inline int MemoryFd(std::string_view content) {
  int fd = memfd_create("ppd", 0);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Parses `content` in the given conformance.
inline lumivex::PpdFilePtr Parse(std::string_view content,
                                 int conformance = lumivex::kPpdConformRelaxed) {
  lumivex::PpdSetConformance(conformance);
  return lumivex::PpdOpenFd(MemoryFd(content));
}

// Parses `content` in whatever conformance is set.
inline lumivex::PpdFilePtr OpenText(std::string_view content) {
  return lumivex::PpdOpenFd(MemoryFd(content));
}

// The text of a fixture file under tests/ppd/fixtures.
std::string Fixture(const std::string& name);

// A one-line-per-record summary of what a parse produced, for comparing two
// parses of the same description.
std::string Summary(const lumivex::PpdFile& ppd);

// Everything written to a scratch file so far, read through its descriptor.
inline std::string ReadBack(FILE* file) {
  fflush(file);
  std::string text;
  char buffer[4096];
  lseek(fileno(file), 0, SEEK_SET);
  for (ssize_t n; (n = read(fileno(file), buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// What `write` puts into a memory stream.
template <typename Write>
std::string Captured(Write write) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  write(out);
  fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

// The header every fixture starts with.
inline std::string Ppd(std::string_view body) {
  return std::string("*PPD-Adobe: \"4.3\"\n") + std::string(body);
}

inline int LastStatus() { return lumivex::PpdLastError(nullptr); }
inline int LastLine() {
  int line = -1;
  lumivex::PpdLastError(&line);
  return line;
}

// A library stream over `content`; closes itself.
class MemoryStream {
 public:
  explicit MemoryStream(std::string_view content) : fp_(cupsFileOpenFd(MemoryFd(content), "r")) {}
  cups_file_t* get() const { return fp_.get(); }

 private:
  lumivex::CupsFile fp_;
};

// Every test starts relaxed with a clear status, whatever ran before in the
// same process.
class PpdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lumivex::PpdSetConformance(lumivex::kPpdConformRelaxed);
    lumivex::GetCupsGlobals().ppd_status = 0;
    lumivex::GetCupsGlobals().ppd_line = 0;
  }
  void TearDown() override { lumivex::PpdSetConformance(lumivex::kPpdConformRelaxed); }
};

}  // namespace ppdtest
