#include "ppd/code_templates.h"

#include <ctime>

#include "runtime/job_values.h"
#include "runtime/real_text.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Replaces every occurrence of `pattern`, going on behind each inserted value
// so that a value holding the pattern is inserted once.
void ReplaceEach(std::string& text, std::string_view pattern, std::string_view value) {
  size_t pos = text.find(pattern);
  if (pos == std::string::npos) return;
  std::string out;
  size_t start = 0;
  for (; pos != std::string::npos; pos = text.find(pattern, start)) {
    out.append(text, start, pos - start);
    out += value;
    start = pos + pattern.size();
  }
  out.append(text, start);
  text = std::move(out);
}

std::string OwnValue(const PpdOption& option) {
  switch (option.ui) {
    case kPpdUiInteger:
      return std::to_string(option.value.integer);
    case kPpdUiReal:
      return FormatReal(option.value.real, 6);
    default:
      return option.text_value.str();
  }
}

}  // namespace

bool PpdIsValueOption(const PpdOption& option) {
  return option.ui == kPpdUiInteger || option.ui == kPpdUiReal || option.ui == kPpdUiText;
}

std::string PpdPjlText(std::string_view text, bool high_bytes) {
  std::string out(text);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"') {
      c = '\'';
    } else if (IsControl(byte) || (byte >= 0x80 && !high_bytes)) {
      c = '?';
    }
  }
  return out;
}

void PpdAppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + ((byte >> 6) & 7));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

std::string PpdPostScriptText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '(' || c == ')') {
      out += '\\';
      out += c;
    } else if (IsControl(byte)) {
      PpdAppendOctal(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string PpdCommentText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControl(static_cast<unsigned char>(c))) c = '?';
  return out;
}

std::string PpdSubstituteOptionCode(PpdOption* option) {
  time_t now = time(nullptr);
  if (option->ui == kPpdUiText && !IsNotBlank(option->text_value.c_str()) &&
      !(option->minimum.integer & kPpdTextHidden))
    return {};

  bool pjl = option->section == kPpdOrderJcl;
  auto escape = [pjl](std::string_view text) {
    return pjl ? PpdPjlText(text) : PpdPostScriptText(text);
  };
  std::string code = option->code_template.value_or("");
  std::string own = OwnValue(*option);
  if (option->ui == kPpdUiText) own = escape(own);
  ReplaceEach(code, "<*" + option->keyword.str() + ">", own);
  ReplaceEach(code, "<*LumivexUsername>", escape(JobUser()));
  ReplaceEach(code, "<*LumivexJobname>", escape(JobTitle()));
  struct tm local;
  char date[64];
  if (localtime_r(&now, &local) && strftime(date, sizeof date, "%Y%m%d%H%M", &local) > 0)
    ReplaceEach(code, "<*LumivexDate>", date);
  option->state |= kPpdStateChanged;
  return code;
}

}  // namespace lumivex
