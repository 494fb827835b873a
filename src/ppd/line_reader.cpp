#include "ppd/line_reader.h"

#include "ppd/status.h"
#include "ppd/text_compare.h"
#include "runtime/cups_globals.h"

namespace lumivex {

namespace {

constexpr size_t kMaxLineBuffer = 262144;  // bytes of one logical line, NUL included
constexpr int kMaxColumns = 255;           // characters of one physical line
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxDecodedText = 81;
constexpr size_t kMaxEfiText = 80;

enum class Assembled { kLine, kEnd, kError };

// Reads one logical line into `buffer` (trailing LF removed).
Assembled Assemble(cups_file_t* fp, std::string& buffer, bool skip_blank, bool strict,
                   int start_line) {
  CupsGlobals& globals = GetCupsGlobals();
  bool in_quote = false;
  bool value_seen = false;
  bool at_end = false;
  int columns = 0;
  auto store = [&](char c) {
    if (buffer.size() + 1 >= kMaxLineBuffer) {
      PpdSetStatusAtLine(kPpdLineTooLong, start_line);
      return false;
    }
    buffer.push_back(c);
    return true;
  };
  for (;;) {
    int ch = cupsFileGetChar(fp);
    if (ch == EOF) {
      at_end = true;
      break;
    }
    if (ch == '\r' || ch == '\n') {
      ++globals.ppd_line;
      columns = 0;
      if (ch == '\r' && cupsFilePeekChar(fp) == '\n') cupsFileGetChar(fp);
      if (buffer.empty() && skip_blank) continue;
      if (!store('\n')) return Assembled::kError;
      if (in_quote) continue;
      break;
    }
    if (ch < ' ' && ch != '\t') {
      if (strict) {
        PpdSetStatusAtLine(kPpdIllegalCharacter, start_line);
        return Assembled::kError;
      }
      if (ch == 0x1A) continue;
    }
    if (!store(static_cast<char>(ch))) return Assembled::kError;
    if (++columns > kMaxColumns) {
      PpdSetStatusAtLine(kPpdLineTooLong, start_line);
      return Assembled::kError;
    }
    if (ch == ':' && !std::string_view(buffer).starts_with("*%")) value_seen = true;
    if (ch == '"' && value_seen) in_quote = !in_quote;
  }
  if (at_end && in_quote && strict) {
    // The quoted value never ends: the file was cut short.
    PpdSetStatusAtLine(kPpdMissingValue, start_line);
    return Assembled::kError;
  }
  if (!buffer.empty() && buffer.back() == '\n') buffer.pop_back();
  if (buffer == "*%APLWORKSET START") return Assembled::kEnd;
  if (at_end && buffer.empty()) return Assembled::kEnd;
  return Assembled::kLine;
}

bool IsOnlySpace(std::string_view text) {
  for (char c : text) {
    if (!IsPpdSpace(c)) return false;
  }
  return true;
}

bool IsPrintable(char c) { return c >= 0x21 && c <= 0x7E; }

enum class Split { kLine, kSkip, kEnd, kError };

// Splits the logical line into `line`; the mask goes to `mask`.
Split SplitLine(std::string_view text, PpdLine& line, bool skip_blank, bool strict, int& mask,
                int& start_line) {
  CupsGlobals& globals = GetCupsGlobals();
  const size_t n = text.size();
  size_t p = 1;
  bool efi_group_syntax = false;
  if (text.starts_with("*%EFIRange") || text.starts_with("*%EFIFloatRange") ||
      text.starts_with("*%EFIJobNote") || (n >= 3 && PpdIsEntryKeyword(text.substr(2)))) {
    p = 2;
  } else if (text.starts_with("*%EFIGroup ") || text.starts_with("*%EFVersion ")) {
    p = 2;
    efi_group_syntax = true;
  } else if (skip_blank && (text.empty() || text.starts_with("*%") || text == "*End")) {
    start_line = globals.ppd_line + 1;
    return Split::kSkip;
  }

  if (text == "*") {
    if (strict) {
      PpdSetStatusAtLine(kPpdIllegalMainKeyword, start_line);
      return Split::kError;
    }
    start_line = globals.ppd_line + 1;
    return Split::kSkip;
  }

  if (text.empty() || text[0] != '*') {
    if (IsOnlySpace(text)) return skip_blank ? Split::kSkip : Split::kEnd;
    PpdSetStatus(kPpdMissingAsterisk);
    return Split::kError;
  }

  while (p < n && text[p] != ':' && !IsPpdSpace(text[p])) {
    char c = text[p];
    if (!IsPrintable(c) || c == '/' || line.keyword.size() >= kPpdMaxName) {
      PpdSetStatus(kPpdIllegalMainKeyword);
      return Split::kError;
    }
    line.keyword.push_back(c);
    ++p;
  }
  if (line.keyword == "End") return Split::kSkip;
  mask = kPpdLineKeyword;

  auto skip_space = [&] {
    while (p < n && IsPpdSpace(text[p])) ++p;
  };

  if (p < n && IsPpdSpace(text[p])) {
    skip_space();
    if (efi_group_syntax && p < n && text[p] == '*') {
      size_t start = p;
      while (p < n && text[p] != '\n' && !IsPpdSpace(text[p])) ++p;
      line.option.assign(text.substr(start, std::min(p - start, kPpdMaxName)));
      mask = kPpdLineKeyword | kPpdLineOption;
      skip_space();
      if (p < n) {
        while (p < n && text[p] != '\n' && text[p] != ':' && text[p] != '/' &&
               line.text.size() < kMaxEfiText) {
          line.text.push_back(text[p++]);
        }
        mask |= kPpdLineText;
        if (p < n && text[p] == '/') {
          ++p;
          size_t start_value = p;
          while (p < n && text[p] != '\n' && text[p] != ':') ++p;
          std::string value(text.substr(start_value, p - start_value));
          PpdDecodeHex(value);
          if (strict && value.size() > kMaxDecodedText) {
            PpdSetStatus(kPpdIllegalTranslation);
            return Split::kError;
          }
          line.value = std::move(value);
          mask |= kPpdLineValue;
        }
      }
    } else {
      while (p < n && !IsPpdSpace(text[p]) && text[p] != ':' && text[p] != '/') {
        char c = text[p];
        if (!IsPrintable(c) || line.option.size() >= kPpdMaxName) {
          PpdSetStatus(kPpdIllegalOptionKeyword);
          return Split::kError;
        }
        line.option.push_back(c);
        ++p;
      }
      if (strict && p < n && IsPpdSpace(text[p])) {
        PpdSetStatus(kPpdIllegalWhitespace);
        return Split::kError;
      }
      skip_space();
      mask = kPpdLineKeyword | kPpdLineOption;
      if (p < n && text[p] == '/') {
        ++p;
        while (p < n && text[p] != '\n' && text[p] != ':') {
          char c = text[p];
          if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || line.text.size() >= kMaxTextLength) {
            PpdSetStatus(kPpdIllegalTranslation);
            return Split::kError;
          }
          line.text.push_back(c);
          ++p;
        }
        PpdDecodeHex(line.text);
        if (strict && line.text.size() > kMaxDecodedText) {
          PpdSetStatus(kPpdIllegalTranslation);
          return Split::kError;
        }
        mask |= kPpdLineText;
      }
    }
  }

  if (strict && p < n && IsPpdSpace(text[p])) {
    PpdSetStatus(kPpdIllegalWhitespace);
    return Split::kError;
  }
  skip_space();
  if (p < n && text[p] == ':') {
    ++p;
    skip_space();
    std::string_view rest = text.substr(p);
    while (!rest.empty() && IsPpdSpace(rest.back())) rest.remove_suffix(1);
    std::string value;
    if (!rest.empty() && rest.back() == '"') {
      value.reserve(rest.size());
      for (char c : rest) {
        if (c != '"') value.push_back(c);
      }
    } else {
      value.assign(rest);
    }
    line.value = std::move(value);
    mask |= kPpdLineValue;
  }
  return Split::kLine;
}

}  // namespace

int PpdReadLine(cups_file_t* fp, PpdLine& line, bool skip_blank) {
  if (!fp) return 0;
  line.value.reset();
  CupsGlobals& globals = GetCupsGlobals();
  const bool strict = globals.ppd_conform == kPpdConformStrict;
  int start_line = globals.ppd_line + 1;
  for (;;) {
    line.keyword.clear();
    line.option.clear();
    line.text.clear();
    line.value.reset();
    std::string buffer;
    buffer.reserve(1024);
    switch (Assemble(fp, buffer, skip_blank, strict, start_line)) {
      case Assembled::kLine: break;
      case Assembled::kEnd:
      case Assembled::kError: return 0;
    }
    int mask = 0;
    switch (SplitLine(buffer, line, skip_blank, strict, mask, start_line)) {
      case Split::kLine: return mask;
      case Split::kSkip: continue;
      case Split::kEnd:
      case Split::kError:
        line.keyword.clear();
        line.option.clear();
        line.text.clear();
        line.value.reset();
        return 0;
    }
  }
}

}  // namespace lumivex
