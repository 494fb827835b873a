#include "runtime/stored_text.h"

#include <iconv.h>
#include <strings.h>

#include "runtime/handles.h"
#include "runtime/locale.h"
#include "runtime/messages.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when none
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view text, char32_t* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, value = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3f);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
    return 0;
  *code = value;
  return length;
}

enum class TextKind { kXmlText, kOtherCharacters, kNotUtf8 };

// Valid UTF-8 of XML 1.0 characters only, valid UTF-8 with others, or not
// UTF-8 at all.
TextKind Classify(std::string_view text) {
  TextKind kind = TextKind::kXmlText;
  char32_t code;
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceLength(text.substr(i), &code);
    if (length == 0) return TextKind::kNotUtf8;
    if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xfffe ||
        code == 0xffff)
      kind = TextKind::kOtherCharacters;
    i += length;
  }
  return kind;
}

std::string FromLatin1(std::string_view text) {
  std::string result;
  result.reserve(text.size() * 2);
  for (unsigned char c : text) {
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else {
      result += static_cast<char>(0xc0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return result;
}

bool IsAsciiOrUtf8Codeset(const char* codeset) {
  for (const char* name : {"us-ascii", "ascii", "ANSI_X3.4-1968", "UTF-8", "utf8"})
    if (strcasecmp(codeset, name) == 0) return true;
  return false;
}

// From the process codeset; nullopt when iconv does not know it or the text
// is not in it.
std::optional<std::string> FromCodeset(std::string_view text, const char* codeset) {
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string result(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out = result.data();
  size_t out_left = result.size();
  const bool ok =
      iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) && in_left == 0;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  result.resize(result.size() - out_left);
  return result;
}

}  // namespace

std::optional<std::string> StorableText(std::string_view text) {
  std::string result(text);
  if (Classify(text) == TextKind::kNotUtf8) {
    const char* codeset = GetCodeset();
    std::optional<std::string> converted;
    if (codeset && !IsAsciiOrUtf8Codeset(codeset)) converted = FromCodeset(text, codeset);
    result =
        converted && Classify(*converted) != TextKind::kNotUtf8 ? *converted : FromLatin1(text);
  }
  if (Classify(result) != TextKind::kXmlText) return std::nullopt;
  return result;
}

StoredText::StoredText(const char* text) : original_(text) {
  if (!text) return;
  if (Classify(text) == TextKind::kXmlText) return;
  converted_ = StorableText(text);
  storable_ = converted_.has_value();
}

void ReportUnstorable(const char* name) {
  // The name may hold the very characters that were refused.
  const std::string shown = ControlBytesMasked(name ? name : "");
  Message(Translate("Unable to store %s: a configuration file cannot hold control characters."),
          shown.c_str());
}

bool AllStorable(const char* name, std::initializer_list<const StoredText*> texts) {
  for (const StoredText* text : texts) {
    if (!text->storable()) {
      ReportUnstorable(name);
      return false;
    }
  }
  return true;
}

bool SetStoredProp(xmlNodePtr node, const char* name, const char* value) {
  StoredText stored(value);
  if (!node || !stored.storable()) return false;
  return xmlSetProp(node, X(name), X(stored.get())) != nullptr;
}

}  // namespace lumivex
