#include "ppd/status.h"

#include <cups/ppd.h>

#include <cstring>

#include "runtime/cups_globals.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// The client library's statuses are ours, code for code: its messages are
// the texts of our statuses, and only it reaches its own message catalogue.
constexpr bool SameCodes() {
  constexpr struct {
    ppd_status_t theirs;
    PpdStatus ours;
  } kCodes[] = {
      {PPD_OK, kPpdOk},
      {PPD_FILE_OPEN_ERROR, kPpdFileOpenError},
      {PPD_NULL_FILE, kPpdNullFile},
      {PPD_ALLOC_ERROR, kPpdAllocError},
      {PPD_MISSING_PPDADOBE4, kPpdMissingPpdAdobe4},
      {PPD_MISSING_VALUE, kPpdMissingValue},
      {PPD_INTERNAL_ERROR, kPpdInternalError},
      {PPD_BAD_OPEN_GROUP, kPpdBadOpenGroup},
      {PPD_NESTED_OPEN_GROUP, kPpdNestedOpenGroup},
      {PPD_BAD_OPEN_UI, kPpdBadOpenUi},
      {PPD_NESTED_OPEN_UI, kPpdNestedOpenUi},
      {PPD_BAD_ORDER_DEPENDENCY, kPpdBadOrderDependency},
      {PPD_BAD_UI_CONSTRAINTS, kPpdBadUiConstraints},
      {PPD_MISSING_ASTERISK, kPpdMissingAsterisk},
      {PPD_LINE_TOO_LONG, kPpdLineTooLong},
      {PPD_ILLEGAL_CHARACTER, kPpdIllegalCharacter},
      {PPD_ILLEGAL_MAIN_KEYWORD, kPpdIllegalMainKeyword},
      {PPD_ILLEGAL_OPTION_KEYWORD, kPpdIllegalOptionKeyword},
      {PPD_ILLEGAL_TRANSLATION, kPpdIllegalTranslation},
      {PPD_ILLEGAL_WHITESPACE, kPpdIllegalWhitespace},
      {PPD_BAD_CUSTOM_PARAM, kPpdBadCustomParam},
  };
  for (const auto& code : kCodes)
    if (static_cast<int>(code.theirs) != static_cast<int>(code.ours)) return false;
  return true;
}
static_assert(SameCodes());

// The client library's message of a status, in its default language; past
// its last status it gives its "Unknown".
const char* ClientLibraryMessage(ppd_status_t status) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return ppdErrorString(status);
#pragma GCC diagnostic pop
}

}  // namespace

int PpdLastError(int* line) {
  CupsGlobals& globals = GetCupsGlobals();
  if (line) *line = globals.ppd_line;
  return globals.ppd_status;
}

const char* PpdErrorString(int status) {
  if (status >= kPpdOk && status <= kPpdBadCustomParam)
    return ClientLibraryMessage(static_cast<ppd_status_t>(status));
  // Our own catalogue first; its text has no entry in the client library's.
  const char* unknown = Translate("Unknown");
  return strcmp(unknown, "Unknown") != 0 ? unknown : ClientLibraryMessage(PPD_MAX_STATUS);
}

void PpdSetConformance(int level) { GetCupsGlobals().ppd_conform = level; }

int PpdConformance() { return GetCupsGlobals().ppd_conform; }

void PpdSetStatus(int status) { GetCupsGlobals().ppd_status = status; }

void PpdSetStatusAtLine(int status, int line) {
  CupsGlobals& globals = GetCupsGlobals();
  globals.ppd_status = status;
  globals.ppd_line = line;
}

}  // namespace lumivex
