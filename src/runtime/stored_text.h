// Texts as the configuration and settings files keep them: UTF-8, since the
// documents are declared so. A caller's text that is not valid UTF-8 is taken
// to be in the process codeset (ISO-8859-1 when that is unknown or ASCII) and
// converted; one with a character that XML cannot hold at all (a control
// character other than tab, line feed and carriage return) is refused, since
// the saved file would not read back.
#pragma once

#include <libxml/tree.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace lumivex {

// The text to store, or nullopt when it cannot be stored.
std::optional<std::string> StorableText(std::string_view text);

// A caller's argument in stored form: the original pointer when it is fine as
// it is, otherwise the converted copy.
class StoredText {
 public:
  explicit StoredText(const char* text);
  StoredText(const StoredText&) = delete;
  StoredText& operator=(const StoredText&) = delete;

  // The text to use (nullptr for nullptr): the stored form, or the caller's
  // bytes when it cannot be stored.
  const char* get() const { return converted_ ? converted_->c_str() : original_; }
  bool storable() const { return storable_; }

 private:
  const char* original_;
  std::optional<std::string> converted_;
  bool storable_ = true;
};

// Reports through the message handler that `name` was not stored.
void ReportUnstorable(const char* name);
// True when every text can be stored; otherwise reports `name` and false.
bool AllStorable(const char* name, std::initializer_list<const StoredText*> texts);

// xmlSetProp with the value in stored form; false (nothing set) when it
// cannot be stored.
bool SetStoredProp(xmlNodePtr node, const char* name, const char* value);

}  // namespace lumivex
