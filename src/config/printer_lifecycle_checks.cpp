#include <cstring>
#include <string_view>

#include "config/printer_lifecycle.h"
#include "runtime/messages.h"
#include "runtime/stored_text.h"

namespace lumivex {

namespace {

bool HasControl(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

bool CheckQueueName(const char* name) {
  std::string_view text = name ? name : "";
  const bool valid = !text.empty() && text != "." && text != ".." && !HasControl(text) &&
                     text.find_first_of(":|/") == std::string_view::npos;
  if (!valid) Message(Translate("The queue name '%s' is not valid."), name ? name : "");
  return valid;
}

std::optional<std::string> NewQueueName(const char* raw_name) {
  if (!raw_name) return std::nullopt;
  // The stored form goes to the print system too, so that the record, the
  // element and the queue all know the queue by one name.
  StoredText stored(raw_name);
  if (!AllStorable(stored.get(), {&stored}) || !CheckQueueName(stored.get())) return std::nullopt;
  return std::string(stored.get());
}

bool CheckDeviceUri(const char* uri) {
  std::string_view text = uri ? uri : "";
  const bool valid = text.find(":/") != std::string_view::npos && !HasControl(text);
  if (!valid) Message(Translate("The device URI '%s' seems invalid."), uri ? uri : "");
  return valid;
}

}  // namespace lumivex
