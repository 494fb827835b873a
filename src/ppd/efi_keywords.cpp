// The EFI extensions: option groups, job notes and the integer, real and
// text options written as "*%EFI..." comment lines.
#include <cstdio>
#include <cstring>
#include <string>

#include "ppd/numbers.h"
#include "ppd/parser_state.h"
#include "ppd/status.h"
#include "ppd/text_compare.h"
#include "runtime/messages.h"
#include "runtime/real_text.h"

namespace lumivex {

using namespace std::string_view_literals;

namespace {

constexpr int kMaxJobNoteLength = 512;

void HandleEfiGroup(PpdParser& parser, PpdLine& line) {
  PpdGroup* group = nullptr;
  if (line.text == "EFPPInstallableOptions") {
    group = parser.OwnGroup("InstallableOptions", Translate("Installable Options"));
  } else if (!line.value) {
    return;
  } else {
    group = parser.FileGroup(line.text, *line.value);
    if (group && parser.group) parser.group = group;
  }
  // A group that cannot be made leaves its status, which fails the parse at
  // the end of the file.
  parser.efi_group = group;
}

void HandleJobNote(PpdParser& parser, PpdLine& line) {
  PpdParser::JobNote& note = parser.job_note;
  note.keyword = line.option;
  if (!note.keyword.empty() && note.keyword.front() == '*') note.keyword.erase(0, 1);
  note.text = line.text.substr(0, kPpdMaxText);
  const std::string& value = *line.value;
  StartsWithInteger(value, note.length);
  if (note.length > kMaxJobNoteLength) {
    fprintf(stderr, Translate("Warning: EFIJobNote '%s' has field too long (%d)\n"),
            line.text.c_str(), note.length);
    note.length = kMaxJobNoteLength;
  }
  note.flags = 0;
  auto mentions = [&](const char* word) { return value.find(word) != std::string::npos; };
  if (mentions("Numeric")) note.flags = kPpdTextNumeric;
  if (mentions("Alpha")) note.flags |= kPpdTextAlpha;
  if (mentions("Password")) note.flags |= kPpdTextPassword;
  if (mentions("SecPrint")) note.flags |= kPpdTextSecPrint;
  if (mentions("Hidden")) note.flags |= kPpdTextHidden;
  if (mentions("TwoCharField")) note.length = 2;
}

// Finds or creates the option of an EFI line, which then stays open; none
// (status 6) when it cannot be made.
PpdOption* PlaceOption(PpdParser& parser, PpdLine& line, const std::string& name, bool range) {
  PpdGroup* group = nullptr;
  int section = -1;  // -1: left as it is
  if (name.starts_with("JCL"sv)) {
    group = parser.OwnGroup("JCL", Translate("JCL"));
    if (group) parser.group = group;
    section = kPpdOrderJcl;
    if (line.value) PpdDecodeHex(*line.value);
    parser.efi_group = nullptr;
  } else if (parser.efi_group) {
    group = parser.efi_group;
    parser.efi_group = nullptr;
    if (range) section = kPpdOrderAny;
  } else if (parser.group) {
    group = parser.group;
    if (range) section = kPpdOrderAny;
  } else {
    group = parser.OwnGroup("UserInput", Translate("User Input"));
  }
  PpdOption* option = group ? PpdFindOrAddOption(group, name) : nullptr;
  if (!option) {
    PpdSetStatus(kPpdInternalError);
    return nullptr;
  }
  if (section >= 0) option->section = section;
  parser.option = option;
  return option;
}

// "(%d;%d;%d;%d)": numbers that are not there keep their values.
void ReadIntegerRange(std::string_view value, PpdOption& option) {
  NumberScanner scan{value};
  int32_t* fields[] = {&option.minimum.integer, &option.maximum.integer, &option.third.integer,
                       &option.value.integer};
  if (!scan.Literal('(')) return;
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0 && !scan.Literal(';')) return;
    int read = 0;
    if (!scan.Integer(read)) return;
    *fields[i] = read;
  }
}

// "(%f;%f;%f;%f;%*f)", with "." as decimal point.
void ReadRealRange(std::string_view value, PpdOption& option) {
  NumberScanner scan{value};
  float* fields[] = {&option.minimum.real, &option.maximum.real, &option.third.real,
                     &option.value.real};
  if (!scan.Literal('(')) return;
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0 && !scan.Literal(';')) return;
    double read = 0.0;
    if (!scan.Real(read)) return;
    *fields[i] = ToFloat(read);
  }
}

bool HandleRange(PpdParser& parser, PpdLine& line, bool real) {
  std::string name = line.option;
  if (!name.empty() && name.front() == '*') name.erase(0, 1);
  while (name.size() > 1 && IsPpdSpace(name.back())) name.pop_back();
  PpdOption* option = PlaceOption(parser, line, name, true);
  if (!option) return false;
  if (!line.text.empty()) option->text = parser.Utf8(line.text);
  const std::string& value = *line.value;
  if (size_t colon = value.find(':'); colon != std::string::npos) {
    option->code_template = value.substr(colon + 1);
  }
  if (real) {
    option->ui = kPpdUiReal;
    ReadRealRange(value, *option);
    // The default is compared with stored values and written to the
    // configuration: "." whatever the locale.
    option->defchoice = FormatReal(option->value.real);
  } else {
    option->ui = kPpdUiInteger;
    ReadIntegerRange(value, *option);
    option->defchoice = std::to_string(option->value.integer);
  }
  return true;
}

bool HandleEntry(PpdParser& parser, PpdLine& line) {
  PpdParser::JobNote& note = parser.job_note;
  PpdOption* option = PlaceOption(parser, line, note.keyword, false);
  if (!option) return false;
  option->ui = kPpdUiText;
  option->value.integer = note.length;
  option->minimum.integer = note.flags;
  option->code_template = std::move(line.value);
  line.value.reset();
  option->defchoice.clear();
  option->text_value.clear();
  if (!note.text.empty()) option->text = parser.Utf8(note.text);
  note = PpdParser::JobNote();
  return true;
}

}  // namespace

bool HandleEfiKeyword(PpdParser& parser, PpdLine& line, bool& ok) {
  std::string_view keyword = line.keyword;
  ok = true;
  if (keyword == "EFIGroup") {
    HandleEfiGroup(parser, line);
  } else if (!line.value) {
    return false;  // the others have a value by now
  } else if (keyword == "EFVersion") {
    parser.ppd->efi_version = 1;
  } else if (keyword == "EFIJobNote") {
    HandleJobNote(parser, line);
  } else if (PpdIsEntryKeyword(keyword)) {
    ok = HandleEntry(parser, line);
  } else if (keyword == "EFIRange") {
    ok = HandleRange(parser, line, false);
  } else if (keyword == "EFIFloatRange") {
    ok = HandleRange(parser, line, true);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumivex
