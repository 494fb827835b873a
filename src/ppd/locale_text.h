// PPD display texts, which are stored in UTF-8, in the codeset of the user's
// locale.
#pragma once

#include <string>

namespace lumivex {

struct PpdFile;

// The text converted from UTF-8 to the locale's codeset (GetCodeset), at most
// 255 bytes. Without a PPD file, or when no converter can be opened for it,
// the text itself. A byte sequence that cannot be converted becomes "?" and
// the rest follows. The converter is kept in the PPD file record.
std::string ConvertFromPpdCharset(PpdFile* ppd, const char* text);

}  // namespace lumivex
