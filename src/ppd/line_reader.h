// Logical lines of a PPD file, split into keyword, option, text and value.
#pragma once

#include <cups/file.h>

#include <string>
#include <string_view>

#include "ppd/records.h"

namespace lumivex {

// Bits of PpdReadLine's result.
enum PpdLineMask : int {
  kPpdLineKeyword = 1,
  kPpdLineOption = 2,
  kPpdLineText = 4,
  kPpdLineValue = 8,
};

struct PpdLine {
  std::string keyword;  // at most 40 characters
  std::string option;   // at most 40 characters
  std::string text;     // at most 255 characters, as written (not converted)
  PpdOwnedText value;   // may hold any byte, NUL included
  // Where the reader assembles the logical line; kept between calls so that
  // one parse allocates it once.
  std::string buffer;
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
