// Groups, user-interface options and their choices, defaults, order
// dependencies and page size dimensions.
#include <optional>

#include "ppd/attributes.h"
#include "ppd/lookups.h"
#include "ppd/numbers.h"
#include "ppd/page_sizes.h"
#include "ppd/parser_state.h"
#include "ppd/status.h"
#include "ppd/text_compare.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// The value of the first "Default<keyword>" attribute that has one.
const std::string* FindDefault(PpdFile* ppd, std::string_view keyword) {
  std::string name = "Default" + std::string(keyword);
  for (PpdAttribute* attr = PpdFindAttr(ppd, name.c_str(), nullptr); attr;
       attr = PpdFindNextAttr(ppd, name.c_str(), nullptr)) {
    if (attr->value) return &*attr->value;
  }
  return nullptr;
}

void ApplyDefault(PpdFile* ppd, PpdOption* option) {
  if (const std::string* value = FindDefault(ppd, option->keyword.view()))
    option->defchoice = *value;
}

// The UI kind a value names, or none.
std::optional<int> UiKind(const PpdOwnedText& value) {
  if (!value) return std::nullopt;
  if (*value == "PickMany") return kPpdUiPickMany;
  if (*value == "Boolean") return kPpdUiBoolean;
  if (*value == "PickOne") return kPpdUiPickOne;
  return std::nullopt;
}

PpdGroup* GeneralGroup(PpdParser& parser) {
  return parser.OwnGroup("General", Translate("General"));
}

// Fills `values` from the reals of `text`, one after another; missing ones
// keep what they held.
template <size_t N>
void ReadReals(std::string_view text, float (&values)[N]) {
  NumberScanner scan{text};
  for (float& value : values) {
    double read = 0.0;
    if (!scan.Real(read)) break;
    value = ToFloat(read);
  }
}

PpdSize* SizeFor(PpdFile* ppd, const std::string& name) {
  PpdSize* size = PpdPageSize(ppd, name.c_str());
  return size ? size : PpdAddSize(ppd, name);
}

}  // namespace

bool HandlePageSizeOutsideUi(PpdParser& parser, PpdLine& line) {
  parser.ui_keyword = true;
  PpdGroup* group = parser.group ? parser.group : GeneralGroup(parser);
  if (!group) return false;
  PpdOption* option = PpdFindOrAddOption(group, line.keyword);
  if (!option) {
    PpdSetStatus(kPpdAllocError);
    return false;
  }
  option->section = kPpdOrderAny;
  option->order = 10.0f;
  option->ui = kPpdUiBoolean;
  ApplyDefault(parser.ppd, option);
  option->text = line.keyword == "PageSize" ? std::string_view(Translate("Media Size"))
                                            : std::string_view(line.keyword);
  parser.option = option;
  return true;
}

bool HandleOpenUi(PpdParser& parser, PpdLine& line) {
  if (parser.strict && parser.option) {
    PpdSetStatus(kPpdNestedOpenUi);
    return false;
  }
  std::string name = line.option;
  if (!name.empty() && name.front() == '*') name.erase(0, 1);
  while (name.size() > 1 && IsPpdSpace(name.back())) name.pop_back();

  PpdGroup* group = nullptr;
  if (parser.efi_group) {
    group = parser.efi_group;
    parser.efi_group = nullptr;
  } else if (parser.group) {
    group = parser.group;
  } else if (!(group = GeneralGroup(parser))) {
    return false;
  }
  PpdOption* option = PpdFindOrAddOption(group, name);
  if (!option) {
    PpdSetStatus(kPpdAllocError);
    return false;
  }
  std::optional<int> kind = UiKind(line.value);
  if (!kind && parser.strict) {
    PpdSetStatus(kPpdBadOpenUi);
    return false;
  }
  option->ui = kind.value_or(kPpdUiPickOne);
  ApplyDefault(parser.ppd, option);
  if (!line.text.empty()) {
    parser.SetText(option->text, line.text);
  } else if (name == "PageSize") {
    option->text = Translate("Media Size");
  } else if (name == "MediaType") {
    option->text = Translate("Media Type");
  } else if (name == "InputSlot") {
    option->text = Translate("Media Source");
  } else if (name == "ColorModel") {
    option->text = Translate("Output Mode");
  } else if (name == "Resolution") {
    option->text = Translate("Resolution");
  } else {
    option->text = name;
  }
  option->section = kPpdOrderAny;
  parser.option = option;
  line.value.reset();
  return true;
}

bool HandleJclOpenUi(PpdParser& parser, PpdLine& line) {
  if (parser.strict && parser.option) {
    PpdSetStatus(kPpdNestedOpenUi);
    return false;
  }
  PpdGroup* group = parser.OwnGroup("JCL", Translate("JCL"));
  if (!group) return false;
  parser.group = group;
  std::string name = line.option;
  if (!name.empty() && name.front() == '*') name.erase(0, 1);
  PpdOption* option = PpdFindOrAddOption(group, name);
  if (!option) {
    PpdSetStatus(kPpdAllocError);
    return false;
  }
  std::optional<int> kind = UiKind(line.value);
  if (!kind) {
    PpdSetStatus(kPpdBadOpenUi);
    return false;
  }
  option->ui = *kind;
  ApplyDefault(parser.ppd, option);
  option->text = line.text.empty() ? name : parser.Utf8(line.text);
  option->section = kPpdOrderJcl;
  parser.group = nullptr;
  parser.option = option;
  line.value.reset();
  return true;
}

bool HandleOpenGroup(PpdParser& parser, PpdLine& line) {
  if (parser.group) {
    PpdSetStatus(kPpdNestedOpenGroup);
    return false;
  }
  if (!line.value) {
    PpdSetStatus(kPpdBadOpenGroup);
    return false;
  }
  std::string name = *line.value;
  std::string text;
  if (size_t slash = name.find('/'); slash != std::string::npos) {
    text = name.substr(slash + 1);
    name.erase(slash);
    PpdDecodeHex(text);
  } else {
    // One value is name and display text alike, decoded for both.
    PpdDecodeHex(name);
    text = name;
  }
  PpdGroup* group = parser.FileGroup(name, text);
  if (!group) return false;
  parser.group = group;
  line.value.reset();
  return true;
}

bool HandleOrderDependency(PpdParser& parser, PpdLine& line) {
  NumberScanner scan{*line.value};
  double order = 0.0;
  std::string section_name;
  std::string keyword;
  if (!scan.Real(order) || !scan.Word(kPpdMaxName, section_name) ||
      !scan.Word(kPpdMaxName, keyword)) {
    PpdSetStatus(kPpdBadOrderDependency);
    return false;
  }
  if (!keyword.empty() && keyword.front() == '*') keyword.erase(0, 1);
  int section = kPpdOrderAny;
  if (section_name == "ExitServer") {
    section = kPpdOrderExit;
  } else if (section_name == "Prolog") {
    section = kPpdOrderProlog;
  } else if (section_name == "DocumentSetup") {
    section = kPpdOrderDocument;
  } else if (section_name == "PageSetup") {
    section = kPpdOrderPage;
  } else if (section_name == "JCLSetup") {
    section = kPpdOrderJcl;
  }

  PpdOption* option = parser.option;
  if (!option) {
    // Only the first group without a display text is searched.
    for (PpdGroup& group : parser.ppd->groups) {
      if (!group.text.empty()) continue;
      for (PpdOption& candidate : group.options) {
        if (candidate.keyword.view() == keyword) {
          option = &candidate;
          break;
        }
      }
      break;
    }
  }
  if (option) {
    option->order = ToFloat(order);
    option->section = section;
  }
  line.value.reset();
  return true;
}

bool HandleDefault(PpdParser& parser, PpdLine& line) {
  if (!line.value) return true;
  std::string& value = *line.value;
  if (size_t slash = value.find('/'); slash != std::string::npos) value.erase(slash);
  std::string_view keyword = std::string_view(line.keyword).substr(7);
  if (line.keyword == "DefaultColorSpace") {
    int space = kPpdCsGray;
    if (value == "CMY") {
      space = kPpdCsCmy;
    } else if (value == "CMYK") {
      space = kPpdCsCmyk;
    } else if (value == "RGB") {
      space = kPpdCsRgb;
    } else if (value == "RGBK") {
      space = kPpdCsRgbk;
    } else if (value == "N") {
      space = kPpdCsN;
    }
    parser.ppd->colorspace = space;
  } else if (parser.option && parser.option->keyword.view() == keyword) {
    parser.option->defchoice = value;
  } else if (PpdOption* option = PpdFindOption(parser.ppd, std::string(keyword).c_str())) {
    option->defchoice = value;
  }
  return true;
}

bool HandleChoice(PpdParser& parser, PpdLine& line) {
  PpdOption* option = parser.option;
  if (option->keyword.view() == "PageSize" && !PpdPageSize(parser.ppd, line.option.c_str())) {
    PpdAddSize(parser.ppd, line.option);
  }
  PpdChoice* choice = PpdAddChoice(option, line.option);
  if (!choice) {
    PpdSetStatus(kPpdAllocError);
    return false;
  }
  if (!line.text.empty()) {
    parser.SetText(choice->text, line.text);
  } else if (line.option == "True") {
    choice->text = Translate("Yes");
  } else if (line.option == "False") {
    choice->text = Translate("No");
  } else {
    choice->text = line.option;
  }
  if (option->section == kPpdOrderJcl) PpdDecodeHex(*line.value);
  choice->code = std::move(line.value);
  line.value.reset();
  return true;
}

void HandlePaperDimension(PpdParser& parser, PpdLine& line) {
  if (PpdSize* size = SizeFor(parser.ppd, line.option)) {
    float values[2] = {size->width, size->length};
    ReadReals(*line.value, values);
    size->width = values[0];
    size->length = values[1];
  }
  line.value.reset();
}

void HandleImageableArea(PpdParser& parser, PpdLine& line) {
  if (PpdSize* size = SizeFor(parser.ppd, line.option)) {
    float values[4] = {size->left, size->bottom, size->right, size->top};
    ReadReals(*line.value, values);
    size->left = values[0];
    size->bottom = values[1];
    size->right = values[2];
    size->top = values[3];
  }
  line.value.reset();
}

}  // namespace lumivex
