// Code templates of the value options (integer, real and text options): the
// placeholders "<*KEYWORD>", "<*LumivexUsername>", "<*LumivexJobname>" and
// "<*LumivexDate>" filled in, and the escaping that keeps a job's texts from
// breaking out of the PJL or PostScript they are put into.
#pragma once

#include <string>
#include <string_view>

#include "ppd/records.h"

namespace lumivex {

// The most bytes a filled-in template keeps; no real template comes near it.
constexpr size_t kPpdCodeLimit = 65536;

// The option's template with its placeholders filled in, and its changed bit
// set; the empty text for a blank text option without the Hidden flag (the
// bit then stays as it was). The user, title and text values are escaped for
// PJL in the JCLSetup section and for PostScript strings elsewhere. A result
// longer than kPpdCodeLimit keeps only its whole lines below the bound, with
// a message.
std::string PpdSubstituteOptionCode(PpdOption* option);

// A text for a quoted PJL value: a double quote becomes an apostrophe and a
// control character a "?"; so does a byte above 0x7F unless `high_bytes`.
std::string PpdPjlText(std::string_view text, bool high_bytes = true);
// A text for a PostScript string: backslash and parentheses escaped, control
// characters as octal escapes.
std::string PpdPostScriptText(std::string_view text);
// Appends a backslash and the byte's three octal digits.
void PpdAppendOctal(std::string& out, unsigned char byte);
// A text for the end of a comment line: control characters become "?".
std::string PpdCommentText(std::string_view text);

// Whether the option is an integer, real or text option.
bool PpdIsValueOption(const PpdOption& option);

}  // namespace lumivex
