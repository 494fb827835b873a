#include "ppd/status.h"

#include <iterator>

#include "runtime/cups_catalogue.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// The messages of the statuses, in order; the client library's catalogues
// hold their translations.
constexpr const char* kMessages[] = {
    "OK",
    "Unable to open PPD file",
    "NULL PPD file pointer",
    "Memory allocation error",
    "Missing PPD-Adobe-4.x header",
    "Missing value string",
    "Internal error",
    "Bad OpenGroup",
    "OpenGroup without a CloseGroup first",
    "Bad OpenUI/JCLOpenUI",
    "OpenUI/JCLOpenUI without a CloseUI/JCLCloseUI first",
    "Bad OrderDependency",
    "Bad UIConstraints",
    "Missing asterisk in column 1",
    "Line longer than the maximum allowed (255 characters)",
    "Illegal control character",
    "Illegal main keyword string",
    "Illegal option keyword string",
    "Illegal translation string",
    "Illegal whitespace character",
    "Bad custom parameter",
};
static_assert(std::size(kMessages) == kPpdBadCustomParam + 1);

}  // namespace

int PpdLastError(int* line) {
  CupsGlobals& globals = GetCupsGlobals();
  if (line) *line = globals.ppd_line;
  return globals.ppd_status;
}

const char* PpdErrorString(int status) {
  if (status >= kPpdOk && status <= kPpdBadCustomParam) return CupsCatalogueText(kMessages[status]);
  return CupsCatalogueText(Translate("Unknown"));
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
