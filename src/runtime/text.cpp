#include "runtime/text.h"

#include <cctype>
#include <cstring>

namespace lumivex {

namespace {

bool Space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
bool Digit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

int CopyString(char* destination, const char* source, size_t size) {
  if (!destination || size == 0) return 0;
  size_t length = source ? strnlen(source, size - 1) : 0;
  if (length) memcpy(destination, source, length);
  destination[length] = '\0';
  return static_cast<int>(length);
}

bool IsTrue(const char* text) {
  if (!text) return false;
  return *text == '\0' || strchr("1TtYy", *text) != nullptr;
}

bool IsNotBlank(const char* text) {
  if (!text) return false;
  for (; *text; ++text) {
    if (!Space(*text)) return true;
  }
  return false;
}

bool IsNumber(const char* text) {
  if (!text) return false;
  bool digit = false;
  for (; *text; ++text) {
    if (Digit(*text)) {
      digit = true;
    } else if (!Space(*text)) {
      return false;
    }
  }
  return digit;
}

std::optional<std::string> SubString(const char* text, int start, int end) {
  if (!text || end < start) return std::nullopt;
  const int length = static_cast<int>(strlen(text));
  auto clamp = [length](int index) { return index < 0 ? 0 : (index > length ? length : index); };
  start = clamp(start);
  end = clamp(end);
  return std::string(text + start, text + end);
}

char* Trim(char* text) {
  if (!text) return nullptr;
  char* start = text;
  while (*start && Space(*start)) ++start;
  if (!*start) return start;  // blank: the characters stay
  char* end = start + strlen(start);
  while (end > start && Space(end[-1])) --end;
  *end = '\0';
  return start;
}

char* StripTrailingSlashes(char* text) {
  if (!text) return nullptr;
  size_t length = strlen(text);
  size_t keep = length;
  while (keep > 0 && text[keep - 1] == '/') --keep;
  if (keep > 0) text[keep] = '\0';
  return text;
}

const char* BaseName(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

char* BaseName(char* path) { return const_cast<char*>(BaseName(static_cast<const char*>(path))); }

std::string FileOperand(const char* path) {
  return path[0] == '-' ? std::string("./") + path : std::string(path);
}

std::string ControlBytesMasked(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

char* ToLower(char* text) {
  for (char* c = text; c && *c; ++c)
    *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  return text;
}

char* ToUpper(char* text) {
  for (char* c = text; c && *c; ++c)
    *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  return text;
}

char* ReplaceAll(char* text, const char* pattern, const char* replacement, size_t size,
                 bool* overflow) {
  if (overflow) *overflow = false;
  if (!text || !pattern || !*pattern || !replacement || size == 0) return text;
  const size_t capacity = size - 1;  // characters, without the NUL
  const size_t pattern_length = strlen(pattern);
  const size_t replacement_length = strlen(replacement);
  size_t length = strnlen(text, size);
  if (length > capacity) {  // not terminated inside the buffer
    text[capacity] = '\0';
    length = capacity;
    if (overflow) *overflow = true;
  }
  size_t from = 0;
  while (from < length) {
    char* match = strstr(text + from, pattern);
    if (!match) break;
    const size_t at = static_cast<size_t>(match - text);
    size_t inserted = replacement_length;
    size_t tail = length - at - pattern_length;
    if (length - pattern_length + replacement_length > capacity) {
      // Keep what fits: the replacement first, then as much of the rest.
      if (overflow) *overflow = true;
      if (at + inserted > capacity) {
        inserted = capacity - at;
        tail = 0;
      } else {
        tail = capacity - at - inserted;
      }
    }
    memmove(text + at + inserted, match + pattern_length, tail);
    memcpy(text + at, replacement, inserted);
    length = at + inserted + tail;
    text[length] = '\0';
    if (replacement_length < pattern_length) {
      // A shorter replacement may form the pattern anew with the text around
      // it ("\\ " to "\ " to " "); the text shrinks each time, so looking
      // again from just before the insertion comes to an end.
      from = at >= pattern_length - 1 ? at - (pattern_length - 1) : 0;
    } else {
      // Otherwise go on behind the insertion, so a replacement holding the
      // pattern is inserted once instead of without end; a match may still
      // begin inside the insertion when it reaches into the text behind it.
      from = at + inserted + 1 >= pattern_length ? at + inserted + 1 - pattern_length : 0;
    }
  }
  return text;
}

}  // namespace lumivex
