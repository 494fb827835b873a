#include "ppd/code_templates.h"

#include <ctime>

#include "runtime/job_values.h"
#include "runtime/messages.h"
#include "runtime/real_text.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Replaces every occurrence of `pattern`, going on behind each inserted value
// so that a value holding the pattern is inserted once. The result keeps at
// most `limit` bytes; true when it had to be cut.
bool ReplaceEach(std::string& text, std::string_view pattern, std::string_view value,
                 size_t limit) {
  size_t pos = text.find(pattern);
  if (pos == std::string::npos) return false;
  std::string out;
  size_t start = 0;
  bool cut = false;
  auto append = [&](std::string_view part) {
    const size_t room = limit - out.size();
    if (part.size() > room) cut = true;
    out.append(part.substr(0, room));
  };
  for (; pos != std::string::npos && !cut; pos = text.find(pattern, start)) {
    append(std::string_view(text).substr(start, pos - start));
    append(value);
    start = pos + pattern.size();
  }
  if (!cut) append(std::string_view(text).substr(start));
  text = std::move(out);
  return cut;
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
  // Each step also fills placeholders that an earlier value brought in, so
  // the result could grow as the product of the job's texts: it is bounded.
  bool cut = false;
  std::string own = OwnValue(*option);
  if (option->ui == kPpdUiText) own = escape(own);
  cut |= ReplaceEach(code, "<*" + option->keyword.str() + ">", own, kPpdCodeLimit);
  cut |= ReplaceEach(code, "<*LumivexUsername>", escape(JobUser()), kPpdCodeLimit);
  cut |= ReplaceEach(code, "<*LumivexJobname>", escape(JobTitle()), kPpdCodeLimit);
  struct tm local;
  char date[64];
  if (localtime_r(&now, &local) && strftime(date, sizeof date, "%Y%m%d%H%M", &local) > 0)
    cut |= ReplaceEach(code, "<*LumivexDate>", date, kPpdCodeLimit);
  cut |= code.size() > kPpdCodeLimit;  // a template with no placeholder to fill
  if (cut) {
    // Only whole lines stay: a line cut short could leave a string or a PJL
    // command open, and what follows would run into it.
    const size_t end = code.rfind('\n', kPpdCodeLimit - 1);
    code.resize(end == std::string::npos ? 0 : end + 1);
    Message(Translate("The code of option %s is longer than %zu bytes: it ends before the line "
                      "that passes."),
            option->keyword.c_str(), kPpdCodeLimit);
  }
  option->state |= kPpdStateChanged;
  return code;
}

}  // namespace lumivex
