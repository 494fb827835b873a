// PPD status codes, their messages and the conformance setting. The values
// live in CupsGlobals (ppd_status, ppd_line, ppd_conform).
#pragma once

namespace lumivex {

enum PpdStatus : int {
  kPpdOk = 0,
  kPpdFileOpenError = 1,
  kPpdNullFile = 2,
  kPpdAllocError = 3,
  kPpdMissingPpdAdobe4 = 4,
  kPpdMissingValue = 5,
  kPpdInternalError = 6,
  kPpdBadOpenGroup = 7,
  kPpdNestedOpenGroup = 8,
  kPpdBadOpenUi = 9,
  kPpdNestedOpenUi = 10,
  kPpdBadOrderDependency = 11,
  kPpdBadUiConstraints = 12,
  kPpdMissingAsterisk = 13,
  kPpdLineTooLong = 14,
  kPpdIllegalCharacter = 15,
  kPpdIllegalMainKeyword = 16,
  kPpdIllegalOptionKeyword = 17,
  kPpdIllegalTranslation = 18,
  kPpdIllegalWhitespace = 19,
  kPpdBadCustomParam = 20,
};

enum PpdConformance : int {
  kPpdConformRelaxed = 0,
  kPpdConformStrict = 1,
};

// The last status; `line` (when given) receives the line of the last error.
int PpdLastError(int* line);
// The message of a status ("Unknown" for any other value), translated. The
// text belongs to the library.
const char* PpdErrorString(int status);
// 0 relaxed (the default), 1 strict; holds for every later parse.
void PpdSetConformance(int level);

// Character-set code (cups_encoding_t) for a LanguageEncoding value.
int PpdGetEncoding(const char* name);

// Used by the engine itself.
void PpdSetStatus(int status);
void PpdSetStatusAtLine(int status, int line);
int PpdConformance();

}  // namespace lumivex
