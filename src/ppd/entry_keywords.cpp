// The entry keywords: words that introduce an EFI text option (or the
// suite's own LXEntry lines) when they follow "*%".
#include <string_view>

#include "ppd/line_reader.h"

namespace lumivex {

namespace {

struct EntryKeyword {
  const char* keyword;
  bool prefix;  // matches any word that begins with the keyword
};

const EntryKeyword kEntryKeywords[] = {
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

}  // namespace

bool PpdIsEntryKeyword(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && end < 80 && text[end] != ':' && text[end] != ' ' && text[end] != '\t' &&
         text[end] != '\n' && text[end] != '\0') {
    ++end;
  }
  std::string_view word = text.substr(0, end);
  if (word.empty()) return false;
  for (const EntryKeyword& row : kEntryKeywords) {
    if (row.prefix ? word.starts_with(row.keyword) : word == row.keyword) return true;
  }
  return false;
}

}  // namespace lumivex
