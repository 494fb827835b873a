#include "config/global_options.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/config_documents.h"
#include "config/scramble.h"
#include "config/xml_doc.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "runtime/stored_text.h"

namespace lumivex {

namespace {

std::unique_ptr<GlobalOption> g_options;
// Every entry of the list by its name (a view of the entry's own name, which
// never changes), so that loading n options is linear.
std::unordered_map<std::string_view, GlobalOption*> g_options_by_name;

GlobalOption* FindGlobalOption(const char* name) {
  auto found = g_options_by_name.find(name);
  return found == g_options_by_name.end() ? nullptr : found->second;
}

xmlNodePtr RootOf(xmlDocPtr doc) { return doc ? xmlDocGetRootElement(doc) : nullptr; }

// The first `option` child (name matched exactly) whose `name` is the name.
xmlNodePtr FindOptionElement(xmlNodePtr element, const char* name) {
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (!IsElement(child, "option")) continue;
    std::optional<std::string> stored = XmlProp(child, "name");
    if (stored && *stored == name) return child;
  }
  return nullptr;
}

}  // namespace

GlobalOption::~GlobalOption() {
  while (next) next = std::move(next->next);
}

void ApplyGlobalOption(const char* name, const char* value) {
  if (!name) return;
  GlobalOption* option = FindGlobalOption(name);
  if (option) {
    option->value = value ? std::optional<std::string>(value) : std::nullopt;
  } else {
    auto entry = std::make_unique<GlobalOption>();
    entry->name = name;
    if (value) entry->value = value;
    entry->next = std::move(g_options);
    g_options = std::move(entry);
    option = g_options.get();
    g_options_by_name.emplace(option->name, option);
  }
  if (PrintSystem* driver = CurrentPrintSystem())
    driver->SetOption(option->name.c_str(), option->value ? option->value->c_str() : nullptr);
}

void LoadGlobalOptions(xmlDocPtr doc) {
  xmlNodePtr root = RootOf(doc);
  if (!root) return;
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (!IsElement(child, "option")) continue;
    std::optional<std::string> name = XmlProp(child, "name");
    if (!name) continue;
    if (std::optional<std::string> encvalue = XmlProp(child, "encvalue")) {
      std::optional<std::string> value = UnscrambleValue(encvalue->c_str(), name->c_str());
      ApplyGlobalOption(name->c_str(), value ? value->c_str() : nullptr);
    } else {
      std::optional<std::string> value = XmlProp(child, "value");
      ApplyGlobalOption(name->c_str(), value ? value->c_str() : nullptr);
    }
  }
}

const char* GetGlobalOption(const char* raw_name) {
  // Looked up by the name as it was stored, converted the same way.
  StoredText name(raw_name);
  const GlobalOption* option = name.get() ? FindGlobalOption(name.get()) : nullptr;
  return option && option->value ? option->value->c_str() : nullptr;
}

std::optional<std::string> GetStoredGlobalOption(const char* raw_name) {
  StoredText stored_name(raw_name);
  const char* name = stored_name.get();
  xmlNodePtr root = RootOf(GlobalConfig());
  if (!name || !root) return std::nullopt;
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || strcasecmp(C(child->name), "option") != 0) continue;
    std::optional<std::string> stored = XmlProp(child, "name");
    if (stored && *stored == name) return XmlProp(child, "value");
  }
  return std::nullopt;
}

int SetGlobalOption(const char* raw_name, const char* raw_value, int scramble) {
  // What is applied now is what the next start reads back.
  StoredText name(raw_name), value(raw_value);
  if (!AllStorable(name.get(), {&name, &value})) return 0;
  if (CurrentPrintSystem()) ApplyGlobalOption(name.get(), value.get());
  int result = SetOptionElement(RootOf(GlobalConfig()), name.get(), value.get(), scramble);
  if (result == 1) SetGlobalConfigChanged(1);
  return result;
}

int SetUserGlobalOption(const char* raw_name, const char* raw_value, int store, int scramble) {
  StoredText name(raw_name), value(raw_value);
  const bool stores = store != 0 && UserConfig();
  if (stores && !AllStorable(name.get(), {&name, &value})) return 0;
  if (CurrentPrintSystem()) ApplyGlobalOption(name.get(), value.get());
  if (!stores) return 1;
  int result = SetOptionElement(RootOf(UserConfig()), name.get(), value.get(), scramble);
  if (result == 1) SetUserConfigChanged(1);
  return result;
}

const GlobalOption* FirstGlobalOption() { return g_options.get(); }

void FreeGlobalOptions() {
  g_options_by_name.clear();
  g_options.reset();
}

int SetOptionElement(xmlNodePtr element, const char* raw_name, const char* raw_value,
                     int scramble) {
  if (!element || !raw_name) return 0;
  StoredText stored_name(raw_name), stored_value(raw_value);
  if (!AllStorable(stored_name.get(), {&stored_name, &stored_value})) return 0;
  const char* name = stored_name.get();
  const char* value = stored_value.get();
  std::optional<std::string> scrambled;
  if (scramble) scrambled = ScrambleValue(value ? value : "", name);
  const char* stored = scramble ? scrambled->c_str() : value;
  const char* attribute = scramble ? "encvalue" : "value";
  const char* other = scramble ? "value" : "encvalue";

  xmlNodePtr option = FindOptionElement(element, name);
  if (!option) {
    option = xmlNewChild(element, nullptr, X("option"), nullptr);
    if (!option) return 0;
    xmlSetProp(option, X("name"), X(name));
  } else if (xmlAttrPtr stale = xmlHasProp(option, X(other))) {
    // The other form would outlive the new value: readers prefer encvalue.
    xmlRemoveProp(stale);
  }
  xmlSetProp(option, X(attribute), X(stored));
  return 1;
}

int RemoveOptionElement(xmlNodePtr element, const char* raw_name) {
  StoredText name(raw_name);
  if (!element || !name.get()) return 0;
  xmlNodePtr option = FindOptionElement(element, name.get());
  if (!option) return 0;
  xmlUnlinkNode(option);
  xmlFreeNode(option);
  return 1;
}

}  // namespace lumivex
