#include "ppd/open_close.h"

#include <unistd.h>

#include <utility>

#include "ppd/parser.h"
#include "ppd/status.h"
#include "runtime/handles.h"
#include "runtime/regular_file.h"

namespace lumivex {

namespace {

void ResetLine() { PpdSetStatusAtLine(PpdLastError(nullptr), 0); }

// Parses a stream the caller has just opened; it is closed afterwards.
PpdFilePtr ParseOpened(CupsFile fp,
                       std::optional<std::chrono::steady_clock::time_point> until = std::nullopt) {
  if (!fp) {
    PpdSetStatus(kPpdFileOpenError);
    return nullptr;
  }
  return PpdParse(fp.get(), until);
}

}  // namespace

PpdFilePtr PpdOpenFile(const char* path) { return PpdOpenFileUntil(path, std::nullopt); }

PpdFilePtr PpdOpenFileUntil(const char* path,
                            std::optional<std::chrono::steady_clock::time_point> until) {
  ResetLine();
  if (!path) {
    PpdSetStatus(kPpdNullFile);
    return nullptr;
  }
  // Opened as a file to read: a FIFO would hold the open forever.
  Fd fd = OpenRegularFile(path);
  CupsFile fp(fd ? cupsFileOpenFd(fd.get(), "r") : nullptr);
  if (fp) fd.release();  // the stream's now
  return ParseOpened(std::move(fp), until);
}

PpdFilePtr PpdOpenFd(int fd) {
  ResetLine();
  if (fd < 0) {
    PpdSetStatus(kPpdNullFile);
    return nullptr;
  }
  return ParseOpened(CupsFile(cupsFileOpenFd(fd, "r")));
}

PpdFilePtr PpdOpenStream(FILE* stream) {
  ResetLine();
  if (!stream) {
    PpdSetStatus(kPpdNullFile);
    return nullptr;
  }
  // Our own descriptor, so closing the library stream leaves the caller's
  // stream and descriptor open.
  int fd = fileno(stream);
  Fd copy(fd < 0 ? -1 : dup(fd));
  if (!copy) {
    PpdSetStatus(kPpdFileOpenError);
    return nullptr;
  }
  // Start where the caller's stream stands, not where its buffer read to.
  if (long position = ftell(stream); position >= 0) lseek(copy.get(), position, SEEK_SET);
  CupsFile fp(cupsFileOpenFd(copy.get(), "r"));
  if (fp) copy.release();  // the stream's now
  return ParseOpened(std::move(fp));
}

PpdFilePtr PpdOpenStream(cups_file_t* fp) {
  ResetLine();
  return PpdParse(fp);
}

void PpdClose(PpdFilePtr ppd) { ppd.reset(); }

}  // namespace lumivex
