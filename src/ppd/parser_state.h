// State of one parse, shared by the parser's handler files.
#pragma once

#include <cups/language.h>

#include <string>
#include <string_view>

#include "ppd/line_reader.h"
#include "ppd/records.h"
#include "ppd/text_conversion.h"

namespace lumivex {

struct PpdParser {
  explicit PpdParser(PpdFile* file, bool strict_conformance)
      : ppd(file), strict(strict_conformance) {}

  PpdFile* ppd;
  bool strict;
  PpdGroup* group = nullptr;    // the open group
  PpdOption* option = nullptr;  // the open option
  bool ui_keyword = false;      // `option` was opened for one page-size line only
  int encoding = CUPS_ISO8859_1;
  Utf8Converter converter;
  // Room for as many constraints as the file could hold (none when its size
  // is unknown), taken at the first one: address space that is never
  // written costs nothing, while growing a large list copies it each time.
  size_t constraint_room = 0;

  // Receives the next option created by OpenUI, OpenUIEFI or an EFI option
  // line. Group storage is stable, so a pointer stays valid.
  PpdGroup* efi_group = nullptr;
  struct JobNote {
    std::string keyword;
    std::string text;
    int length = 0;
    int flags = 0;
  } job_note;

  // A display text from the file, converted to UTF-8.
  std::string Utf8(std::string_view text, size_t max_bytes = kPpdMaxText) {
    return converter.Convert(encoding, text, max_bytes);
  }
  // The same into a record's text field. A text that needs no conversion
  // (nearly all) goes straight in: the field cuts it the same way.
  template <size_t N>
  void SetText(FixedText<N>& field, std::string_view text) {
    if (Utf8Converter::KeepsText(encoding, text)) {
      field = text;
    } else {
      field = Utf8(text, N);
    }
  }
  // A group of the file whose display text is in the file's character set.
  PpdGroup* FileGroup(std::string_view name, std::string_view text) {
    return PpdFindOrAddGroup(ppd, name, text, encoding);
  }
  // A group whose display text is one of our own (translated, UTF-8).
  PpdGroup* OwnGroup(std::string_view name, const char* translated) {
    return PpdFindOrAddGroup(ppd, name, translated, CUPS_UTF8);
  }
};

// Handlers return false when the parse must end (the status says why). A
// handler that keeps the line's value resets it, so that no attribute is
// made of it.

// parser_ui.cpp
bool HandlePageSizeOutsideUi(PpdParser& parser, PpdLine& line);
bool HandleOpenUi(PpdParser& parser, PpdLine& line);
bool HandleJclOpenUi(PpdParser& parser, PpdLine& line);
bool HandleOpenGroup(PpdParser& parser, PpdLine& line);
bool HandleOrderDependency(PpdParser& parser, PpdLine& line);
bool HandleDefault(PpdParser& parser, PpdLine& line);
bool HandleChoice(PpdParser& parser, PpdLine& line);
void HandlePaperDimension(PpdParser& parser, PpdLine& line);
void HandleImageableArea(PpdParser& parser, PpdLine& line);

// parser_constraints.cpp
bool HandleConstraint(PpdParser& parser, PpdLine& line);

// parser_custom.cpp
bool HandleCustomOption(PpdParser& parser, PpdLine& line, std::string_view keyword);
bool HandleCustomParam(PpdParser& parser, PpdLine& line, std::string_view keyword);

// parser_header.cpp: keywords that fill the file's header fields. Returns
// false when the keyword is not one of them; `ok` tells whether to go on.
bool HandleHeaderKeyword(PpdParser& parser, PpdLine& line, bool& ok);
void HandleEmulators(PpdParser& parser, PpdLine& line);

// suite_keywords.cpp and efi_keywords.cpp, in that dispatch order.
bool HandleSuiteKeyword(PpdParser& parser, PpdLine& line, bool& ok);
bool HandleEfiKeyword(PpdParser& parser, PpdLine& line, bool& ok);

}  // namespace lumivex
