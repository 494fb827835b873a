#include "ppd/line_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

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
  while (i + 4 <= end && (Ordinary(bytes[i]) & Ordinary(bytes[i + 1]) & Ordinary(bytes[i + 2]) &
                          Ordinary(bytes[i + 3])) != 0) {
    i += 4;
  }
  while (i < end && Ordinary(bytes[i]) != 0) ++i;
  return i;
}

// Collects one logical line in `storage`, from the bytes read ahead and, as
// they run out, from further blocks of the stream.
class LineAssembler {
 public:
  LineAssembler(cups_file_t* fp, PpdReadAhead& ahead, std::string& storage, bool skip_blank,
                bool strict, int start_line)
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
        if (out_of_time_) {
          PpdSetStatusAtLine(kPpdFileOpenError, start_line_);
          return Assembled::kError;
        }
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
    if (ahead_.until && std::chrono::steady_clock::now() >= *ahead_.until) {
      out_of_time_ = true;
      ahead_.next = ahead_.end = 0;
      return false;
    }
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
    if (storage_.size() < length_ + count)
      storage_.resize(std::max(2 * storage_.size(), length_ + count));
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
  bool out_of_time_ = false;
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

// What the first bytes of a logical line make of it: where its main keyword
// starts ("*%" comments of the EFI keywords keep theirs after the "*%") and
// whether the EFI group syntax follows, or the verdict for a line that holds
// no keyword to split.
struct LineStart {
  std::optional<Split> verdict;
  size_t keyword_at = 1;
  bool efi_group_syntax = false;
};

LineStart ScanLineStart(std::string_view text, bool skip_blank, bool strict, int& start_line) {
  const size_t n = text.size();
  const bool comment = HasPrefix(text, "*%");
  LineStart start;
  if ((comment && (HasPrefix(text, "*%EFIRange") || HasPrefix(text, "*%EFIFloatRange") ||
                   HasPrefix(text, "*%EFIJobNote"))) ||
      (n >= 3 && PpdIsEntryKeyword(text.substr(2)))) {
    start.keyword_at = 2;
  } else if (comment && (HasPrefix(text, "*%EFIGroup ") || HasPrefix(text, "*%EFVersion "))) {
    start.keyword_at = 2;
    start.efi_group_syntax = true;
  } else if (skip_blank && (text.empty() || comment || text == "*End"sv)) {
    start_line = GetCupsGlobals().ppd_line + 1;
    start.verdict = Split::kSkip;
    return start;
  }

  if (text == "*") {
    if (strict) {
      PpdSetStatusAtLine(kPpdIllegalMainKeyword, start_line);
      start.verdict = Split::kError;
    } else {
      start_line = GetCupsGlobals().ppd_line + 1;
      start.verdict = Split::kSkip;
    }
  } else if (text.empty() || text[0] != '*') {
    if (IsOnlySpace(text)) {
      start.verdict = skip_blank ? Split::kSkip : Split::kEnd;
    } else {
      PpdSetStatus(kPpdMissingAsterisk);
      start.verdict = Split::kError;
    }
  }
  return start;
}

// Scans the parts of a logical line after its start, in order: the main
// keyword, then the option keyword with its translation (or the EFI group
// syntax), then the value. Each step sets the status and gives false on an
// error.
class LineSplitter {
 public:
  LineSplitter(std::string_view text, size_t keyword_at, PpdLine& line, bool strict)
      : text_(text), p_(keyword_at), line_(line), strict_(strict) {}

  int mask() const { return mask_; }
  bool AtSpace() const { return p_ < text_.size() && IsPpdSpace(text_[p_]); }
  bool At(char c) const { return p_ < text_.size() && text_[p_] == c; }
  void SkipSpace() {
    while (AtSpace()) ++p_;
  }

  // The keyword runs to a ":" or whitespace; every character of it must be
  // printable and not "/".
  bool Keyword() {
    if (!Name(kKeywordBytes, kPpdIllegalMainKeyword, line_.keyword)) return false;
    mask_ = kPpdLineKeyword;
    return true;
  }

  // "*Option Text/Translation" of the EFI group syntax: the option runs to
  // whitespace, the text to a "/".
  bool EfiGroupOption() {
    size_t length = RunLength(text_, p_, [](char c) { return c == '\n' || IsPpdSpace(c); });
    line_.option.assign(text_.substr(p_, std::min(length, kPpdMaxName)));
    p_ += length;
    mask_ = kPpdLineKeyword | kPpdLineOption;
    SkipSpace();
    if (p_ >= text_.size()) return true;
    // Reading goes on after the 80th character as if the text ended there.
    length = RunLength(text_, p_, [](char c) { return c == '\n' || c == ':' || c == '/'; });
    length = std::min(length, kMaxEfiText);
    line_.text.assign(text_.substr(p_, length));
    p_ += length;
    mask_ |= kPpdLineText;
    if (!At('/')) return true;
    ++p_;
    length = RunLength(text_, p_, [](char c) { return c == '\n' || c == ':'; });
    std::string value(text_.substr(p_, length));
    p_ += length;
    PpdDecodeHex(value);
    if (strict_ && value.size() > kMaxDecodedText) {
      PpdSetStatus(kPpdIllegalTranslation);
      return false;
    }
    line_.value = std::move(value);
    mask_ |= kPpdLineValue;
    return true;
  }

  // The option keyword runs to whitespace, ":" or "/"; every character of it
  // must be printable. A translation may follow after a "/".
  bool OptionAndTranslation() {
    if (!Name(kOptionBytes, kPpdIllegalOptionKeyword, line_.option)) return false;
    if (strict_ && AtSpace()) {
      PpdSetStatus(kPpdIllegalWhitespace);
      return false;
    }
    SkipSpace();
    mask_ = kPpdLineKeyword | kPpdLineOption;
    if (!At('/')) return true;
    ++p_;
    return Translation();
  }

  // The value after a ":", trailing whitespace dropped; when it ends in a
  // double quote, every double quote goes.
  bool Value() {
    if (strict_ && AtSpace()) {
      PpdSetStatus(kPpdIllegalWhitespace);
      return false;
    }
    SkipSpace();
    if (!At(':')) return true;
    ++p_;
    SkipSpace();
    std::string_view rest = text_.substr(p_);
    while (!rest.empty() && IsPpdSpace(rest.back())) rest.remove_suffix(1);
    std::string& value = line_.value.emplace(std::move(line_.spare));
    value.assign(rest);
    if (!rest.empty() && rest.back() == '"') {
      value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    }
    mask_ |= kPpdLineValue;
    return true;
  }

 private:
  // The name from here into `name`; `error` when one of its bytes is not
  // allowed or it is too long.
  bool Name(const NameBytes& kinds, PpdStatus error, std::string& name) {
    bool valid = true;
    const std::string_view scanned = ScanName(text_, p_, kinds, valid);
    if (!valid || scanned.size() > kPpdMaxName) {
      PpdSetStatus(error);
      return false;
    }
    name.assign(scanned);
    p_ += scanned.size();
    return true;
  }

  bool Translation() {
    const std::string_view translation =
        text_.substr(p_, RunLength(text_, p_, [](char c) { return c == '\n' || c == ':'; }));
    for (char c : translation) {
      if (static_cast<unsigned char>(c) < ' ' && c != '\t') {
        PpdSetStatus(kPpdIllegalTranslation);
        return false;
      }
    }
    if (translation.size() > kMaxTextLength) {
      PpdSetStatus(kPpdIllegalTranslation);
      return false;
    }
    line_.text.assign(translation);
    p_ += translation.size();
    PpdDecodeHex(line_.text);
    if (strict_ && line_.text.size() > kMaxDecodedText) {
      PpdSetStatus(kPpdIllegalTranslation);
      return false;
    }
    mask_ |= kPpdLineText;
    return true;
  }

  const std::string_view text_;
  size_t p_;
  PpdLine& line_;
  const bool strict_;
  int mask_ = 0;
};

// Splits the logical line into `line`; the mask goes to `mask`.
Split SplitLine(std::string_view text, PpdLine& line, bool skip_blank, bool strict, int& mask,
                int& start_line) {
  const LineStart start = ScanLineStart(text, skip_blank, strict, start_line);
  if (start.verdict) return *start.verdict;
  LineSplitter splitter(text, start.keyword_at, line, strict);
  if (!splitter.Keyword()) return Split::kError;
  if (line.keyword == "End") return Split::kSkip;
  if (splitter.AtSpace()) {
    splitter.SkipSpace();
    const bool ok = start.efi_group_syntax && splitter.At('*') ? splitter.EfiGroupOption()
                                                               : splitter.OptionAndTranslation();
    if (!ok) return Split::kError;
  }
  if (!splitter.Value()) return Split::kError;
  mask = splitter.mask();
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
      case Assembled::kLine:
        break;
      case Assembled::kEnd:
      case Assembled::kError:
        return 0;
    }
    int mask = 0;
    switch (SplitLine(std::string_view(line.buffer.data(), length), line, skip_blank, strict, mask,
                      start_line)) {
      case Split::kLine:
        return mask;
      case Split::kSkip:
        continue;
      case Split::kEnd:
      case Split::kError:
        ClearLine(line);
        return 0;
    }
  }
}

}  // namespace lumivex
