// The entry keywords: words that introduce an EFI text option (or the
// suite's own LXEntry lines) when they follow "*%".
#include <array>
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

// The first letters of the table's keywords. The reader asks about every
// line it reads, and almost no word starts with one of them.
constexpr std::array<bool, 256> kFirstLetters = [] {
  std::array<bool, 256> letters{};
  for (const EntryKeyword& row : kEntryKeywords) letters[static_cast<unsigned char>(row.keyword[0])] = true;
  return letters;
}();

bool IsWordEnd(char c) { return c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

}  // namespace

bool PpdIsEntryKeyword(std::string_view text) {
  if (text.empty() || !kFirstLetters[static_cast<unsigned char>(text[0])]) return false;
  size_t end = 0;
  while (end < text.size() && end < 80 && !IsWordEnd(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  for (const EntryKeyword& row : kEntryKeywords) {
    if (row.keyword[0] != word[0]) continue;
    if (row.prefix ? word.starts_with(row.keyword) : word == row.keyword) return true;
  }
  return false;
}

}  // namespace lumivex
