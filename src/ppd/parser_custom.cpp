// Custom options ("Custom<keyword> True") and their parameters
// ("ParamCustom<keyword>").
#include "ppd/lookups.h"
#include "ppd/numbers.h"
#include "ppd/parser_state.h"
#include "ppd/status.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

PpdOption* FindOrAddInGeneral(PpdParser& parser, std::string_view keyword) {
  std::string key(keyword);
  if (PpdOption* option = PpdFindOption(parser.ppd, key.c_str())) return option;
  PpdGroup* group = parser.OwnGroup("General", Translate("General"));
  if (!group) return nullptr;
  PpdOption* option = PpdFindOrAddOption(group, keyword);
  if (!option) PpdSetStatus(kPpdAllocError);
  return option;
}

bool IsRealType(int type) {
  return type == kPpdCustomCurve || type == kPpdCustomInvCurve || type == kPpdCustomPoints ||
         type == kPpdCustomReal;
}

// A limit as a number of points, whichever way it is stored.
float AsNumber(int type, const PpdNumber& number) {
  return IsRealType(type) ? number.real : static_cast<float>(number.integer);
}

// The option's "Custom" choice: the one it has already, or a new one. An
// option gets one whichever of its own Custom line and CustomPageSize (for
// PageRegion) comes first; `added` tells which.
PpdChoice* CustomChoice(PpdOption* option, bool& added) {
  added = false;
  if (PpdChoice* choice = PpdFindChoice(option, "Custom")) return choice;
  added = true;
  return PpdAddChoice(option, "Custom");
}

}  // namespace

bool HandleCustomOption(PpdParser& parser, PpdLine& line, std::string_view keyword) {
  PpdOption* option = FindOrAddInGeneral(parser, keyword);
  if (!option) return false;
  if (!PpdFindOrAddCustomOption(parser.ppd, keyword)) {
    PpdSetStatus(kPpdAllocError);
    return false;
  }
  // The option's own Custom line defines its Custom choice, also one that
  // CustomPageSize made for PageRegion before.
  bool added = false;
  PpdChoice* choice = CustomChoice(option, added);
  if (!choice) {
    PpdSetStatus(kPpdAllocError);
    return false;
  }
  choice->text = line.text.empty() ? std::string(Translate("Custom")) : parser.Utf8(line.text);
  choice->code = std::move(line.value);
  line.value.reset();

  if (keyword == "PageSize") {
    parser.ppd->variable_sizes = 1;
    PpdAddSize(parser.ppd, "Custom");
    PpdOption* region = FindOrAddInGeneral(parser, "PageRegion");
    if (!region) return false;
    // A Custom choice that PageRegion has already (from CustomPageRegion)
    // stays as it is.
    PpdChoice* region_choice = CustomChoice(region, added);
    if (!region_choice) {
      PpdSetStatus(kPpdAllocError);
      return false;
    }
    if (added) region_choice->text = choice->text;
  }
  return true;
}

bool HandleCustomParam(PpdParser& parser, PpdLine& line, std::string_view keyword) {
  PpdCustomOption* custom = PpdFindOrAddCustomOption(parser.ppd, keyword);
  PpdCustomParam* param =
      custom ? PpdFindOrAddCustomParam(custom, line.option, parser.Utf8(line.text)) : nullptr;
  if (!param) {
    PpdSetStatus(kPpdAllocError);
    return false;
  }
  NumberScanner scan{*line.value};
  int order = 0;
  std::string type_name, minimum, maximum;
  if (!scan.Integer(order) || !scan.Word(32, type_name) || !scan.Word(64, minimum) ||
      !scan.Word(64, maximum)) {
    PpdSetStatus(kPpdBadCustomParam);
    return false;
  }
  static const char* const kTypes[] = {"curve",    "int",    "invcurve", "passcode",
                                       "password", "points", "real",     "string"};
  int type = -1;
  for (int i = 0; i < 8; ++i) {
    if (type_name == kTypes[i]) type = i;
  }
  if (type < 0) {
    PpdSetStatus(kPpdBadCustomParam);
    return false;
  }
  param->order = order;
  param->type = type;
  if (IsRealType(type)) {
    param->minimum.real = ToFloat(ReadReal(minimum));
    param->maximum.real = ToFloat(ReadReal(maximum));
  } else {
    param->minimum.integer = ReadInteger(minimum);
    param->maximum.integer = ReadInteger(maximum);
  }
  if (keyword == "PageSize") {
    int axis = param->name.view() == "Width" ? 0 : (param->name.view() == "Height" ? 1 : -1);
    if (axis >= 0) {
      parser.ppd->custom_min[axis] = AsNumber(type, param->minimum);
      parser.ppd->custom_max[axis] = AsNumber(type, param->maximum);
    }
  }
  return true;
}

}  // namespace lumivex
