// Custom page sizes and custom options in the feature code.
#include <cstddef>
#include <string>

#include "ppd/attributes.h"
#include "ppd/code_templates.h"
#include "ppd/emit_internal.h"
#include "ppd/line_reader.h"
#include "ppd/lookups.h"
#include "ppd/numbers.h"
#include "ppd/page_sizes.h"
#include "ppd/text_compare.h"
#include "runtime/real_text.h"

namespace lumivex {

namespace {

constexpr char kCustomPageCode[] =
    "pop pop pop\n<</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\n";

bool IsCustomChoice(const PpdChoice& choice) {
  return choice.option && EqualsIgnoreCase(choice.choice.view(), "Custom");
}

bool IsPageSizeOption(const PpdOption& option) {
  return EqualsIgnoreCase(option.keyword.view(), "PageSize") ||
         EqualsIgnoreCase(option.keyword.view(), "PageRegion");
}

// The position (0..4) that ParamCustomPageSize gives a value, else `fallback`.
int ValuePosition(PpdFile* ppd, const char* spec, int fallback) {
  PpdAttribute* attr = PpdFindAttr(ppd, "ParamCustomPageSize", spec);
  int position = 0;
  if (!attr || !attr->value || !StartsWithInteger(*attr->value, position)) return fallback;
  return position >= 1 && position <= 5 ? position - 1 : fallback;
}

void AppendCustomSize(PpdFile* ppd, const PpdSize& size, std::string& out) {
  double values[5] = {0, 0, 0, 0, 0};
  values[ValuePosition(ppd, "Width", 0)] = size.width;
  values[ValuePosition(ppd, "Height", 1)] = size.length;

  int orientation_position = 4;
  double orientation = 1;
  if (PpdAttribute* attr = PpdFindAttr(ppd, "ParamCustomPageSize", "Orientation");
      attr && attr->value) {
    NumberScanner scan{*attr->value};
    int position = 0, min = 0, max = 0;
    std::string_view unit;
    if (scan.Integer(position) && scan.Word(std::string_view::npos, unit) && scan.Integer(min) &&
        scan.Integer(max)) {
      orientation_position = position >= 1 && position <= 5 ? position - 1 : 4;
      orientation = max < 1 ? max : (min > 1 ? min : 1);
    }
  }
  values[orientation_position] = orientation;
  for (double value : values) {
    out += ShortDecimal(value);
    out += '\n';
  }
}

// A string parameter in parentheses: a backslash escaped, every other byte
// that could end or bend the string written as an octal escape.
void AppendStringParam(const std::string& text, std::string& out) {
  out += '(';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F || c == '(' || c == ')') {
      PpdAppendOctal(out, byte);
    } else {
      out += c;
    }
  }
  out += ')';
}

bool IsTextParam(const PpdCustomParam& param) {
  return param.type == kPpdCustomPasscode || param.type == kPpdCustomPassword ||
         param.type == kPpdCustomString;
}

// The parameter's value as a number; false for a text parameter or an unknown type.
bool NumberValue(const PpdCustomParam& param, std::string& out) {
  switch (param.type) {
    case kPpdCustomInt:
      out += std::to_string(param.current.integer);
      return true;
    case kPpdCustomCurve:
    case kPpdCustomInvCurve:
    case kPpdCustomPoints:
    case kPpdCustomReal:
      out += ShortDecimal(param.current.real);
      return true;
    default:
      return false;
  }
}

const PpdCustomParam* ParamOfOrder(const PpdCustomOption& custom, long order) {
  for (const auto& param : custom.params)
    if (param->order == order) return param.get();
  return nullptr;
}

}  // namespace

bool PpdCustomBlockHeader(PpdFile* ppd, const PpdChoice& choice, std::string& out) {
  if (!IsCustomChoice(choice)) return false;
  const PpdOption& option = *choice.option;
  if (IsPageSizeOption(option)) {
    PpdSize* size = PpdPageSize(ppd, "Custom");
    if (!size) return false;
    out += "*CustomPageSize True\n";
    AppendCustomSize(ppd, *size, out);
    if (!choice.code || choice.code->empty()) out += kCustomPageCode;
    return true;
  }
  PpdCustomOption* custom = PpdFindCustomOption(ppd, option.keyword.c_str());
  if (!custom) return false;
  out += "*Custom";
  out += option.keyword.view();
  out += " True\n";
  for (const auto& param : custom->params) {
    if (IsTextParam(*param)) {
      AppendStringParam(param->current_text.value_or(""), out);
      out += '\n';
    } else if (NumberValue(*param, out)) {
      out += '\n';
    }
  }
  return true;
}

bool PpdCustomJclCode(PpdFile* ppd, const PpdChoice& choice, std::string& out) {
  if (!IsCustomChoice(choice)) return false;
  PpdCustomOption* custom = PpdFindCustomOption(ppd, choice.option->keyword.c_str());
  if (!custom) return false;
  std::string code = choice.code.value_or("");
  PpdDecodeHex(code);
  for (size_t i = 0; i < code.size(); ++i) {
    size_t digits = i + 1;
    while (digits < code.size() && digits - i <= 9 && code[digits] >= '0' && code[digits] <= '9')
      ++digits;
    const PpdCustomParam* param = nullptr;
    if (code[i] == '\\' && digits > i + 1)
      param = ParamOfOrder(*custom, std::stol(code.substr(i + 1, digits - i - 1)));
    if (!param) {
      out += code[i];
      continue;
    }
    if (IsTextParam(*param))
      out += PpdPjlText(param->current_text.value_or(""));
    else
      NumberValue(*param, out);
    i = digits - 1;
  }
  return true;
}

}  // namespace lumivex
