// Logical lines of a PPD file, split into keyword, option, text and value.
#pragma once

#include <cups/file.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ppd/records.h"

namespace lumivex {

// Bits of PpdReadLine's result.
enum PpdLineMask : int {
  kPpdLineKeyword = 1,
  kPpdLineOption = 2,
  kPpdLineText = 4,
  kPpdLineValue = 8,
};

// Bytes the reader took from a stream beyond the lines it handed out so
// far: it reads in blocks, not a byte at a time. They are used only while
// the stream is the one they came from and stands where the reader left it;
// whatever follows the end of reading is not given back to the stream.
struct PpdReadAhead {
  cups_file_t* stream = nullptr;
  off_t position = -1;      // cupsFileTell(stream) after the last block
  std::vector<char> bytes;  // [next, end) is not used yet
  size_t next = 0;
  size_t end = 0;
  // A reading not done by then stops, as an error: a file from elsewhere
  // must not hold its reader past the time it has.
  std::optional<std::chrono::steady_clock::time_point> until;
};

struct PpdLine {
  std::string keyword;  // at most 40 characters
  std::string option;   // at most 40 characters
  std::string text;     // at most 255 characters, as written (not converted)
  PpdOwnedText value;   // may hold any byte, NUL included
  // The reader's own state, kept between calls: one PpdLine reads one
  // stream, and a parse allocates these once.
  std::string buffer;  // the logical line being assembled
  PpdReadAhead ahead;
  std::string spare;  // storage of a dropped value, for the next one

  // Drops the value but keeps its storage: most values are kept (by a choice
  // or an attribute), but those of the many constraint lines are not. A big
  // one is let go, so that no kept value holds on to its storage.
  void DropValue() {
    if (value && value->capacity() <= 256) spare = std::move(*value);
    value.reset();
  }
};

// Reads the next logical line; the mask of what was read, or 0 at the end of
// the file, at "*%APLWORKSET START" or on an error (the status tells which).
// With `skip_blank`, blank, comment and "*End" lines are passed over.
int PpdReadLine(cups_file_t* fp, PpdLine& line, bool skip_blank);

// Decodes "<hex>" sequences in place; returns the new length.
size_t PpdDecodeHex(std::string& text);

// Whether the word at the start of `text` is one of the entry keywords of
// the EFI text options.
bool PpdIsEntryKeyword(std::string_view text);

}  // namespace lumivex
