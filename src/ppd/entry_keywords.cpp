// The entry keywords: words that introduce an EFI text option (or the
// suite's own LXEntry lines) when they follow "*%".
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "ppd/line_reader.h"

namespace lumivex {

namespace {

struct EntryKeyword {
  std::string_view keyword;
  bool prefix;  // matches any word that begins with the keyword
};

constexpr EntryKeyword kEntryKeywords[] = {
    {"EFGroupName", true},
    {"EFGroupPassword", true},
    {"EFMailboxNum", true},
    {"EFPassWord", true},
    {"EFSecuredPassword", true},
    {"EFSecuredPasswd", true},
    {"EFMailboxName", false},
    {"DeptPassword", false},
    {"Instruct", false},
    {"Resume", false},
    {"Notes1", false},
    {"Notes2", false},
    {"Notes3", false},
    {"Notes4", false},
    {"EFStartingDistNum", false},
    {"EFAccountNumber", false},
    {"EFAccountNum", false},
    {"EFLockJobNumber", false},
    {"EFUserAuthName", false},
    {"EFUserAuthPwd", false},
    {"EFPersUserID", false},
    {"EFPersUserPWD", false},
    {"EFPersAccountCode", false},
    {"EFVDPFilePath", false},
    {"EFIPrintTime", false},
    {"EFTabPosition", false},
    {"EFBookCoverSize", false},
    {"EFMailboxName", false},
    {"EFEnFFVariablePageMap", false},
    {"EFEnFFMasterPageMap", false},
    {"EF_ProPuncherDie", false},
    {"EFImageWise_RangeValue", false},
    {"EFDSFileName", false},
    {"EFDSUserName", false},
    {"EFDSPassword", false},
    {"LXEntry", true},
    {"JCLLXEntry", true},
};

constexpr size_t kRows = std::size(kEntryKeywords);

// The rows by first letter: a yes/no answer does not depend on the order of
// the rows, and the reader asks about every line it reads, so a word is
// compared only with the few rows that share its first letter.
struct RowsByLetter {
  std::array<uint8_t, 257> start{};  // rows of letter c: rows[start[c]] to rows[start[c + 1]]
  std::array<uint8_t, kRows> rows{};
};

constexpr RowsByLetter kRowsByLetter = [] {
  RowsByLetter index;
  size_t count = 0;
  for (size_t letter = 0; letter < 256; ++letter) {
    index.start[letter] = static_cast<uint8_t>(count);
    for (size_t row = 0; row < kRows; ++row) {
      if (static_cast<unsigned char>(kEntryKeywords[row].keyword[0]) == letter) {
        index.rows[count++] = static_cast<uint8_t>(row);
      }
    }
  }
  index.start[256] = static_cast<uint8_t>(count);
  return index;
}();

bool IsWordEnd(char c) { return c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

}  // namespace

bool PpdIsEntryKeyword(std::string_view text) {
  if (text.empty()) return false;
  const auto letter = static_cast<unsigned char>(text[0]);
  const size_t first = kRowsByLetter.start[letter];
  const size_t last = kRowsByLetter.start[letter + 1];
  if (first == last) return false;
  size_t end = 0;
  while (end < text.size() && end < 80 && !IsWordEnd(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  for (size_t i = first; i < last; ++i) {
    const EntryKeyword& row = kEntryKeywords[kRowsByLetter.rows[i]];
    if (row.prefix ? word.starts_with(row.keyword) : word == row.keyword) return true;
  }
  return false;
}

}  // namespace lumivex
