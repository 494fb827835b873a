// Small tests and in-place edits of C texts. White space, digits and case
// follow the current locale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lumivex {

// Copies at most size - 1 characters and a NUL (size >= 1); returns the count.
int CopyString(char* destination, const char* source, size_t size);

// nullptr is false; "" and texts starting with 1, T, t, Y or y are true.
bool IsTrue(const char* text);
// At least one character that is not white space.
bool IsNotBlank(const char* text);
// Only digits and white space, and at least one digit.
bool IsNumber(const char* text);

// The characters [start, end) of the text, both clamped to its length;
// nullopt when end < start.
std::optional<std::string> SubString(const char* text, int start, int end);

// Cuts trailing white space in place; returns the first character that is
// not white space (the NUL for a blank text, whose characters are kept).
char* Trim(char* text);
// Drops trailing "/" in place, except from a text of slashes only.
char* StripTrailingSlashes(char* text);
// The part behind the last "/", the path itself without one; nullptr for nullptr.
const char* BaseName(const char* path);
char* BaseName(char* path);
// A path as a program's file operand: a relative one that begins with "-"
// becomes "./" and the path, so that it cannot read as an option.
std::string FileOperand(const char* path);
// The text with each control byte as "?": what comes from elsewhere shown in
// a message or record starts no line of its own there.
std::string ControlBytesMasked(std::string text);
char* ToLower(char* text);
char* ToUpper(char* text);

// Replaces every occurrence of pattern in a buffer of size bytes, also those
// that a replacement forms with the text around it, but never one lying
// wholly inside an inserted replacement (so one holding the pattern is
// inserted once). When a result would not fit, the text is cut at the end of
// the buffer and *overflow (when given) is set; it is cleared otherwise.
// Returns the text.
char* ReplaceAll(char* text, const char* pattern, const char* replacement, size_t size,
                 bool* overflow = nullptr);

}  // namespace lumivex
