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

constexpr bool IsWordEnd(char c) {
  return c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\0';
}

constexpr bool RowsAreShortWords() {
  for (const EntryKeyword& row : kEntryKeywords) {
    if (row.keyword.empty() || row.keyword.size() >= 80) return false;
    for (char c : row.keyword) {
      if (IsWordEnd(c)) return false;
    }
  }
  return true;
}
static_assert(RowsAreShortWords(), "PpdIsEntryKeyword compares rows with the text, not the word");

}  // namespace

bool PpdIsEntryKeyword(std::string_view text) {
  // The word is the text up to a word end (at most 80 characters). No row
  // holds a word end or is that long, so a row that begins the text begins
  // the word, and equals it when a word end or the end of the text follows.
  if (text.empty()) return false;
  const auto letter = static_cast<unsigned char>(text[0]);
  for (size_t i = kRowsByLetter.start[letter]; i < kRowsByLetter.start[letter + 1]; ++i) {
    const EntryKeyword& row = kEntryKeywords[kRowsByLetter.rows[i]];
    if (!text.starts_with(row.keyword)) continue;
    if (row.prefix || text.size() == row.keyword.size() || IsWordEnd(text[row.keyword.size()]))
      return true;
  }
  return false;
}

}  // namespace lumivex
