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
constexpr size_t kPieceSize = 1024;  // bytes asked of the stream at a time

enum class Assembled { kLine, kEnd, kError };

// Collects one logical line in `storage`.
//
// The stream hands out one physical line, or a piece of a long one, at a
// time: cupsFileGetLine stops right after a line end and keeps a CR LF pair
// together, so the stream is left just after the logical line, as a reader
// taking one byte at a time would leave it. Pieces are read straight into
// the line buffer and checked in place; dropping a byte (0x1A) or storing a
// line end as one LF only ever moves bytes down.
class LineAssembler {
 public:
  LineAssembler(cups_file_t* fp, std::string& storage, bool skip_blank, bool strict, int start_line)
      : fp_(fp), storage_(storage), skip_blank_(skip_blank), strict_(strict), start_line_(start_line) {}

  // The logical line, trailing LF removed, is storage[0, length).
  Assembled Run(size_t& length) {
    bool at_end = false;
    for (;;) {
      if (storage_.size() < length_ + kPieceSize) storage_.resize(length_ + kPieceSize);
      const size_t got = cupsFileGetLine(fp_, storage_.data() + length_, kPieceSize);
      if (got == 0) {
        at_end = true;
        break;
      }
      Piece piece = TakePiece(length_ + got);
      if (piece == Piece::kError) return Assembled::kError;
      if (piece == Piece::kComplete) break;
    }
    if (at_end && in_quote_ && strict_) {
      // The quoted value never ends: the file was cut short.
      PpdSetStatusAtLine(kPpdMissingValue, start_line_);
      return Assembled::kError;
    }
    std::string_view line(storage_.data(), length_);
    if (line.ends_with('\n')) line.remove_suffix(1);
    length = line.size();
    if (line == "*%APLWORKSET START") return Assembled::kEnd;
    if (at_end && line.empty()) return Assembled::kEnd;
    return Assembled::kLine;
  }

 private:
  enum class Piece { kMore, kComplete, kError };

  // Checks and stores the bytes read into storage[length_, end).
  Piece TakePiece(size_t end) {
    char* data = storage_.data();
    for (size_t next = length_; next < end; ++next) {
      const auto ch = static_cast<unsigned char>(data[next]);
      if (ch == '\r' || ch == '\n') {
        ++GetCupsGlobals().ppd_line;
        columns_ = 0;
        if (ch == '\r') SkipLfAfterCr(next, end);
        if (length_ == 0 && skip_blank_) continue;
        if (!Store('\n')) return Piece::kError;
        if (in_quote_) continue;
        // A line end is always the last byte of a piece.
        return Piece::kComplete;
      }
      if (ch < ' ' && ch != '\t') {
        if (strict_) {
          PpdSetStatusAtLine(kPpdIllegalCharacter, start_line_);
          return Piece::kError;
        }
        if (ch == 0x1A) continue;
      }
      if (!Store(static_cast<char>(ch))) return Piece::kError;
      if (++columns_ > kMaxColumns) {
        PpdSetStatusAtLine(kPpdLineTooLong, start_line_);
        return Piece::kError;
      }
      if (ch == ':' && !(data[0] == '*' && length_ > 1 && data[1] == '%')) value_seen_ = true;
      if (ch == '"' && value_seen_) in_quote_ = !in_quote_;
    }
    return Piece::kMore;
  }

  // A CR followed by an LF is one line end. The LF is the next byte of the
  // piece or, when the CR ended the piece, the next byte of the stream.
  void SkipLfAfterCr(size_t& next, size_t end) {
    if (next + 1 < end) {
      if (storage_[next + 1] == '\n') ++next;
    } else if (cupsFilePeekChar(fp_) == '\n') {
      cupsFileGetChar(fp_);
    }
  }

  // Stores one byte at the end of the line (never past the byte being read).
  bool Store(char c) {
    if (length_ + 1 >= kMaxLineBuffer) {
      PpdSetStatusAtLine(kPpdLineTooLong, start_line_);
      return false;
    }
    storage_[length_++] = c;
    return true;
  }

  cups_file_t* fp_;
  std::string& storage_;
  const bool skip_blank_;
  const bool strict_;
  const int start_line_;
  size_t length_ = 0;
  int columns_ = 0;
  bool in_quote_ = false;
  bool value_seen_ = false;
};

bool IsOnlySpace(std::string_view text) {
  for (char c : text) {
    if (!IsPpdSpace(c)) return false;
  }
  return true;
}

bool IsPrintable(char c) { return c >= 0x21 && c <= 0x7E; }

// Length of the run of `text` from `from` that stops before the first
// character `stop` accepts (or at the end).
template <typename Stop>
size_t RunLength(std::string_view text, size_t from, Stop stop) {
  size_t end = from;
  while (end < text.size() && !stop(text[end])) ++end;
  return end - from;
}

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

  // The keyword runs to a ":" or whitespace; every character of it must be
  // printable and not "/".
  const std::string_view keyword =
      text.substr(p, RunLength(text, p, [](char c) { return c == ':' || IsPpdSpace(c); }));
  for (char c : keyword) {
    if (!IsPrintable(c) || c == '/') {
      PpdSetStatus(kPpdIllegalMainKeyword);
      return Split::kError;
    }
  }
  if (keyword.size() > kPpdMaxName) {
    PpdSetStatus(kPpdIllegalMainKeyword);
    return Split::kError;
  }
  line.keyword.assign(keyword);
  p += keyword.size();
  if (line.keyword == "End") return Split::kSkip;
  mask = kPpdLineKeyword;

  auto skip_space = [&] {
    while (p < n && IsPpdSpace(text[p])) ++p;
  };

  if (p < n && IsPpdSpace(text[p])) {
    skip_space();
    if (efi_group_syntax && p < n && text[p] == '*') {
      size_t length = RunLength(text, p, [](char c) { return c == '\n' || IsPpdSpace(c); });
      line.option.assign(text.substr(p, std::min(length, kPpdMaxName)));
      p += length;
      mask = kPpdLineKeyword | kPpdLineOption;
      skip_space();
      if (p < n) {
        // Reading goes on after the 80th character as if the text ended there.
        length = RunLength(text, p, [](char c) { return c == '\n' || c == ':' || c == '/'; });
        length = std::min(length, kMaxEfiText);
        line.text.assign(text.substr(p, length));
        p += length;
        mask |= kPpdLineText;
        if (p < n && text[p] == '/') {
          ++p;
          length = RunLength(text, p, [](char c) { return c == '\n' || c == ':'; });
          std::string value(text.substr(p, length));
          p += length;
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
      const std::string_view option =
          text.substr(p, RunLength(text, p, [](char c) { return IsPpdSpace(c) || c == ':' || c == '/'; }));
      for (char c : option) {
        if (!IsPrintable(c)) {
          PpdSetStatus(kPpdIllegalOptionKeyword);
          return Split::kError;
        }
      }
      if (option.size() > kPpdMaxName) {
        PpdSetStatus(kPpdIllegalOptionKeyword);
        return Split::kError;
      }
      line.option.assign(option);
      p += option.size();
      if (strict && p < n && IsPpdSpace(text[p])) {
        PpdSetStatus(kPpdIllegalWhitespace);
        return Split::kError;
      }
      skip_space();
      mask = kPpdLineKeyword | kPpdLineOption;
      if (p < n && text[p] == '/') {
        ++p;
        const std::string_view translation =
            text.substr(p, RunLength(text, p, [](char c) { return c == '\n' || c == ':'; }));
        for (char c : translation) {
          if (static_cast<unsigned char>(c) < ' ' && c != '\t') {
            PpdSetStatus(kPpdIllegalTranslation);
            return Split::kError;
          }
        }
        if (translation.size() > kMaxTextLength) {
          PpdSetStatus(kPpdIllegalTranslation);
          return Split::kError;
        }
        line.text.assign(translation);
        p += translation.size();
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

void ClearLine(PpdLine& line) {
  line.keyword.clear();
  line.option.clear();
  line.text.clear();
  line.value.reset();
}

}  // namespace

int PpdReadLine(cups_file_t* fp, PpdLine& line, bool skip_blank) {
  if (!fp) return 0;
  line.value.reset();
  CupsGlobals& globals = GetCupsGlobals();
  const bool strict = globals.ppd_conform == kPpdConformStrict;
  int start_line = globals.ppd_line + 1;
  for (;;) {
    ClearLine(line);
    size_t length = 0;
    LineAssembler assembler(fp, line.buffer, skip_blank, strict, start_line);
    switch (assembler.Run(length)) {
      case Assembled::kLine: break;
      case Assembled::kEnd:
      case Assembled::kError: return 0;
    }
    int mask = 0;
    switch (SplitLine(std::string_view(line.buffer.data(), length), line, skip_blank, strict, mask,
                      start_line)) {
      case Split::kLine: return mask;
      case Split::kSkip: continue;
      case Split::kEnd:
      case Split::kError:
        ClearLine(line);
        return 0;
    }
  }
}

}  // namespace lumivex
