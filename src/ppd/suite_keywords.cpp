// The suite's own keywords: model identification, priority, GDI bands and
// translation rules.
#include "ppd/numbers.h"
#include "ppd/page_sizes.h"
#include "ppd/parser_state.h"

namespace lumivex {

namespace {

PpdOwnedText* ModelField(PpdFile* ppd, std::string_view keyword) {
  if (keyword == "LumivexIdentify") return &ppd->identify;
  if (keyword == "LumivexLanguage") return &ppd->printer_language;
  if (keyword == "LumivexURL") return &ppd->url;
  if (keyword == "LumivexMIB") return &ppd->mib;
  if (keyword == "LumivexAdminURL") return &ppd->admin_url;
  if (keyword == "LumivexMibModelName") return &ppd->mib_model_name;
  if (keyword == "LumivexIPP") return &ppd->ipp;
  return nullptr;
}

// "%d %41s %41s" (option rule) or "%d %41s %41s %41s %41s" (choice rule).
void AddTranslation(PpdFile* ppd, const std::string& value, bool choice_rule) {
  NumberScanner scan{value};
  PpdTranslation rule;
  std::string words[4];
  const int count = choice_rule ? 4 : 2;
  if (!scan.Integer(rule.number)) return;
  for (int i = 0; i < count; ++i) {
    if (!scan.Word(41, words[i])) return;
  }
  if (choice_rule) {
    rule.first = words[0] + " " + words[1];
    rule.second = words[2] + " " + words[3];
  } else {
    rule.first = words[0];
    rule.second = words[1];
  }
  ppd->translations.insert(ppd->translations.begin(), std::move(rule));
}

}  // namespace

bool HandleSuiteKeyword(PpdParser& parser, PpdLine& line, bool& ok) {
  PpdFile* ppd = parser.ppd;
  std::string_view keyword = line.keyword;
  ok = true;
  if (!line.value) return false;  // every keyword here has one by now
  if (PpdOwnedText* field = ModelField(ppd, keyword)) {
    *field = std::move(line.value);
    line.value.reset();
  } else if (keyword == "LumivexPriority") {
    ppd->priority = ReadInteger(*line.value);
    line.value.reset();
  } else if (keyword == "LumivexNoSeparateJobs") {
    ppd->no_separate_jobs = *line.value == "True" ? 1 : 0;
  } else if (keyword == "sppGDIBand" || keyword == "LumivexGDIBand") {
    int band = 0;
    PpdSize* size = PpdPageSize(ppd, line.option.c_str());
    if (size && StartsWithInteger(*line.value, band)) size->gdi_band = band;
  } else if (keyword == "LumivexTransOption") {
    AddTranslation(ppd, *line.value, false);
  } else if (keyword == "LumivexTransChoice") {
    AddTranslation(ppd, *line.value, true);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumivex
