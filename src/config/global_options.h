// Global options: the `option` children of the configuration root, held in
// memory as GlobalOption entries and handed to the current driver, whose
// settings live there.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>

namespace lumivex {

struct GlobalOption {
  std::string name;
  std::optional<std::string> value;    // nullopt is a legal value
  std::unique_ptr<GlobalOption> next;  // the next (older) entry

  ~GlobalOption();  // frees the rest of the list without recursion
};

// Sets the entry of that name (creating it at the head) and hands it to the
// current driver's SetOption when one is selected.
void ApplyGlobalOption(const char* name, const char* value);
// Applies every root `option` of a document, unscrambling `encvalue`.
void LoadGlobalOptions(xmlDocPtr doc);
// The value in memory, borrowed; nullptr when unset.
const char* GetGlobalOption(const char* name);
// The plain `value` stored in the global document.
std::optional<std::string> GetStoredGlobalOption(const char* name);
int SetGlobalOption(const char* name, const char* value, int scramble);
int SetUserGlobalOption(const char* name, const char* value, int store, int scramble);

const GlobalOption* FirstGlobalOption();
void FreeGlobalOptions();

// `option` children of an element (name matched exactly).
int SetOptionElement(xmlNodePtr element, const char* name, const char* value, int scramble);
int RemoveOptionElement(xmlNodePtr element, const char* name);

}  // namespace lumivex
