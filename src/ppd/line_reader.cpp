#include "ppd/line_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "ppd/status.h"
#include "ppd/text_compare.h"
#include "runtime/cups_globals.h"

namespace lumivex {

namespace {

using namespace std::string_view_literals;

constexpr size_t kMaxLineBuffer = 262144;  // bytes of one logical line, NUL included
constexpr int kMaxColumns = 255;           // characters of one physical line
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxDecodedText = 81;
constexpr size_t kMaxEfiText = 80;
constexpr size_t kBlockSize = 16384;  // bytes read from the stream at a time

enum class Assembled { kLine, kEnd, kError };

// Bytes stored as they are, without a look at each: everything but line
// ends, control bytes (TAB aside), the ":" that starts a value and the
// double quotes that may open and close one.
// 1 for such a byte, 0 for the others.
constexpr std::array<uint8_t, 256> kOrdinaryBytes = [] {
  std::array<uint8_t, 256> ordinary{};
  for (int c = 0; c < 256; ++c) ordinary[c] = (c >= ' ' || c == '\t') && c != ':' && c != '"';
  return ordinary;
}();

unsigned Ordinary(char c) { return kOrdinaryBytes[static_cast<unsigned char>(c)]; }

// The end of the run of ordinary bytes from `from`: four at a time while
// they last (one test and branch for four bytes), then one at a time.
size_t OrdinaryRunEnd(const char* bytes, size_t from, size_t end) {
  size_t i = from;
  // "&" on the 0/1 values: the four tests are combined without a branch each.
  while (i + 4 <= end &&
         (Ordinary(bytes[i]) & Ordinary(bytes[i + 1]) & Ordinary(bytes[i + 2]) & Ordinary(bytes[i + 3])) != 0) {
    i += 4;
  }
  while (i < end && Ordinary(bytes[i]) != 0) ++i;
  return i;
}

// Collects one logical line in `storage`, from the bytes read ahead and, as
// they run out, from further blocks of the stream.
class LineAssembler {
 public:
  LineAssembler(cups_file_t* fp, PpdReadAhead& ahead, std::string& storage, bool skip_blank, bool strict,
                int start_line)
      : fp_(fp),
        ahead_(ahead),
        storage_(storage),
        skip_blank_(skip_blank),
        strict_(strict),
        start_line_(start_line) {}

  // The logical line, trailing LF removed, is storage[0, length).
  Assembled Run(size_t& length) {
    bool at_end = false;
    for (;;) {
      if (ahead_.next == ahead_.end && !Refill()) {
        at_end = true;
        break;
      }
      if (!StoreOrdinaryRun()) return Assembled::kError;
      if (ahead_.next == ahead_.end) continue;
      Byte result = TakeByte(static_cast<unsigned char>(ahead_.bytes[ahead_.next++]));
      if (result == Byte::kError) return Assembled::kError;
      if (result == Byte::kLineComplete) break;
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
  enum class Byte { kMore, kLineComplete, kError };

  // The next block of the stream; false at its end.
  bool Refill() {
    if (ahead_.bytes.size() < kBlockSize) ahead_.bytes.resize(kBlockSize);
    ssize_t got = cupsFileRead(fp_, ahead_.bytes.data(), ahead_.bytes.size());
    ahead_.next = 0;
    ahead_.end = got > 0 ? static_cast<size_t>(got) : 0;
    ahead_.position = cupsFileTell(fp_);
    return ahead_.end > 0;
  }

  // Stores the ordinary bytes up to the next one that needs a look.
  bool StoreOrdinaryRun() {
    const char* bytes = ahead_.bytes.data();
    const size_t run_end = OrdinaryRunEnd(bytes, ahead_.next, ahead_.end);
    const size_t count = run_end - ahead_.next;
    if (count == 0) return true;
    // Either limit gives the same status and line, wherever it is passed.
    if (length_ + count >= kMaxLineBuffer || columns_ + count > kMaxColumns) {
      PpdSetStatusAtLine(kPpdLineTooLong, start_line_);
      return false;
    }
    if (storage_.size() < length_ + count) storage_.resize(std::max(2 * storage_.size(), length_ + count));
    std::memcpy(storage_.data() + length_, bytes + ahead_.next, count);
    length_ += count;
    columns_ += count;
    ahead_.next = run_end;
    return true;
  }

  Byte TakeByte(unsigned char ch) {
    if (ch == '\r' || ch == '\n') {
      ++GetCupsGlobals().ppd_line;
      columns_ = 0;
      if (ch == '\r') SkipLfAfterCr();
      if (length_ == 0 && skip_blank_) return Byte::kMore;
      if (!Store('\n')) return Byte::kError;
      return in_quote_ ? Byte::kMore : Byte::kLineComplete;
    }
    if (ch < ' ' && ch != '\t') {
      if (strict_) {
        PpdSetStatusAtLine(kPpdIllegalCharacter, start_line_);
        return Byte::kError;
      }
      if (ch == 0x1A) return Byte::kMore;
    }
    if (!Store(static_cast<char>(ch))) return Byte::kError;
    if (++columns_ > kMaxColumns) {
      PpdSetStatusAtLine(kPpdLineTooLong, start_line_);
      return Byte::kError;
    }
    if (ch == ':' && !(storage_[0] == '*' && length_ > 1 && storage_[1] == '%')) value_seen_ = true;
    if (ch == '"' && value_seen_) in_quote_ = !in_quote_;
    return Byte::kMore;
  }

  // A CR followed by an LF is one line end.
  void SkipLfAfterCr() {
    if (ahead_.next == ahead_.end && !Refill()) return;
    if (ahead_.bytes[ahead_.next] == '\n') ++ahead_.next;
  }

  bool Store(char c) {
    if (length_ + 1 >= kMaxLineBuffer) {
      PpdSetStatusAtLine(kPpdLineTooLong, start_line_);
      return false;
    }
    if (storage_.size() <= length_) storage_.resize(std::max<size_t>(2 * storage_.size(), 256));
    storage_[length_++] = c;
    return true;
  }

  cups_file_t* fp_;
  PpdReadAhead& ahead_;
  std::string& storage_;
  const bool skip_blank_;
  const bool strict_;
  const int start_line_;
  size_t length_ = 0;
  size_t columns_ = 0;
  bool in_quote_ = false;
  bool value_seen_ = false;
};

bool IsOnlySpace(std::string_view text) {
  for (char c : text) {
    if (!IsPpdSpace(c)) return false;
  }
  return true;
}

// What a byte is to a name (the main or the option keyword): the end of
// it, or a byte inside it that is allowed or not. Looked up in one step.
enum class NameByte : uint8_t { kValid, kInvalid, kEnd };
using NameBytes = std::array<NameByte, 256>;

// A name ends at whitespace or one of `ends`; inside, a printable byte is
// allowed unless it is one of `invalid`.
constexpr NameBytes MakeNameBytes(std::string_view ends, std::string_view invalid) {
  NameBytes kinds{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    if (IsPpdSpace(ch) || ends.find(ch) != std::string_view::npos) {
      kinds[c] = NameByte::kEnd;
    } else if (c >= 0x21 && c <= 0x7E && invalid.find(ch) == std::string_view::npos) {
      kinds[c] = NameByte::kValid;
    } else {
      kinds[c] = NameByte::kInvalid;
    }
  }
  return kinds;
}

constexpr NameBytes kKeywordBytes = MakeNameBytes(":", "/");
constexpr NameBytes kOptionBytes = MakeNameBytes(":/", "");

// The name that starts at `from`; `valid` tells whether all its bytes are
// allowed.
std::string_view ScanName(std::string_view text, size_t from, const NameBytes& kinds, bool& valid) {
  size_t end = from;
  valid = true;
  for (; end < text.size(); ++end) {
    const NameByte kind = kinds[static_cast<unsigned char>(text[end])];
    if (kind == NameByte::kEnd) break;
    valid &= kind == NameByte::kValid;
  }
  return text.substr(from, end - from);
}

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
  const bool comment = HasPrefix(text, "*%");
  size_t p = 1;
  bool efi_group_syntax = false;
  if ((comment && (HasPrefix(text, "*%EFIRange") || HasPrefix(text, "*%EFIFloatRange") ||
                   HasPrefix(text, "*%EFIJobNote"))) ||
      (n >= 3 && PpdIsEntryKeyword(text.substr(2)))) {
    p = 2;
  } else if (comment && (HasPrefix(text, "*%EFIGroup ") || HasPrefix(text, "*%EFVersion "))) {
    p = 2;
    efi_group_syntax = true;
  } else if (skip_blank && (text.empty() || comment || text == "*End"sv)) {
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
  bool keyword_valid = true;
  const std::string_view keyword = ScanName(text, p, kKeywordBytes, keyword_valid);
  if (!keyword_valid || keyword.size() > kPpdMaxName) {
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
      // The option keyword runs to whitespace, ":" or "/"; every character
      // of it must be printable.
      bool option_valid = true;
      const std::string_view option = ScanName(text, p, kOptionBytes, option_valid);
      if (!option_valid || option.size() > kPpdMaxName) {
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
    std::string& value = line.value.emplace(std::move(line.spare));
    value.assign(rest);
    if (!rest.empty() && rest.back() == '"') {
      value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    }
    mask |= kPpdLineValue;
  }
  return Split::kLine;
}

void ClearLine(PpdLine& line) {
  line.keyword.clear();
  line.option.clear();
  line.text.clear();
  line.DropValue();
}

}  // namespace

int PpdReadLine(cups_file_t* fp, PpdLine& line, bool skip_blank) {
  if (!fp) return 0;
  line.DropValue();
  CupsGlobals& globals = GetCupsGlobals();
  const bool strict = globals.ppd_conform == kPpdConformStrict;
  int start_line = globals.ppd_line + 1;
  PpdReadAhead& ahead = line.ahead;
  if (ahead.stream != fp || cupsFileTell(fp) != ahead.position) {
    // Another stream, or one that moved since: nothing read ahead counts.
    ahead.stream = fp;
    ahead.next = ahead.end = 0;
  }
  for (;;) {
    ClearLine(line);
    size_t length = 0;
    LineAssembler assembler(fp, line.ahead, line.buffer, skip_blank, strict, start_line);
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
