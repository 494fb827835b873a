#include "ppd/status.h"

#include "runtime/cups_globals.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// Indexed by status.
const char* const kMessages[] = {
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

}  // namespace

int PpdLastError(int* line) {
  CupsGlobals& globals = GetCupsGlobals();
  if (line) *line = globals.ppd_line;
  return globals.ppd_status;
}

const char* PpdErrorString(int status) {
  constexpr int kCount = static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0]));
  if (status < 0 || status >= kCount) return Translate("Unknown");
  return Translate(kMessages[status]);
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
