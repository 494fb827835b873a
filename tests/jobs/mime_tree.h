// Rule trees of the MIME database written out as text, so tests compare
// whole trees: "OR(match *.txt, AND(string 0 <25 21>))", "!" for an
// inverted rule.
#pragma once

#include <cstdio>
#include <string>

#include "jobs/mime.h"

namespace lumivex::testing_mime {

inline std::string Bytes(const MimeRule* rule) {
  std::string out = "<";
  for (int i = 0; i < rule->length; ++i) {
    char hex[4];
    snprintf(hex, sizeof(hex), i ? " %02x" : "%02x", rule->value[static_cast<size_t>(i)]);
    out += hex;
  }
  return out + ">";
}

inline std::string DumpList(const MimeRule* list);

inline std::string DumpRule(const MimeRule* rule) {
  std::string out = rule->invert ? "!" : "";
  const std::string at = std::to_string(rule->offset);
  const std::string text = reinterpret_cast<const char*>(rule->value.data());
  switch (rule->operation) {
    case kMimeNop:
      return out + "NOP(" + DumpList(rule->child) + ")";
    case kMimeAnd:
      return out + "AND(" + DumpList(rule->child) + ")";
    case kMimeOr:
      return out + "OR(" + DumpList(rule->child) + ")";
    case kMimeMatch:
      return out + "match " + text;
    case kMimeAscii:
      return out + "ascii " + at + " " + std::to_string(rule->length);
    case kMimePrintable:
      return out + "printable " + at + " " + std::to_string(rule->length);
    case kMimeString:
      return out + "string " + at + " " + Bytes(rule);
    case kMimeIstring:
      return out + "istring " + at + " " + Bytes(rule);
    case kMimeChar:
      return out + "char " + at + " " + std::to_string(rule->number);
    case kMimeShort:
      return out + "short " + at + " " + std::to_string(rule->number);
    case kMimeInt:
      return out + "int " + at + " " + std::to_string(rule->number);
    case kMimeLocale:
      return out + "locale " + text;
    case kMimeContains:
      return out + "contains " + at + " " + std::to_string(rule->region) + " " + Bytes(rule);
  }
  return out + "?";
}

// Also checks the links: every rule's previous, parent and child agree.
inline std::string DumpList(const MimeRule* list) {
  std::string out;
  const MimeRule* parent = list ? list->parent : nullptr;
  const MimeRule* previous = nullptr;
  for (const MimeRule* rule = list; rule; rule = rule->next) {
    if (rule->previous != previous || rule->parent != parent) return out + "<broken links>";
    if (rule->child && rule->child->parent != rule) return out + "<broken child>";
    if (!out.empty()) out += ", ";
    out += DumpRule(rule);
    previous = rule;
  }
  return out;
}

inline std::string Dump(const MimeType* type) { return type ? DumpList(type->rules) : "<none>"; }

}  // namespace lumivex::testing_mime
