// Helpers for the printcap tests: a compact text form of what was read and a
// message collector.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/message_capture.h"
#include "printsys/printcap/printcap.h"
#include "runtime/messages.h"

namespace printcap_test {

// "names{cap;cap#1;cap=v;%note}" per entry, "#text" per comment, "<path>" per
// include, separated by blanks.
inline std::string Describe(lumivex::PrintcapFile* file) {
  std::string out;
  for (const auto& item : file->items) {
    if (!out.empty()) out += ' ';
    if (item->kind == lumivex::kPrintcapComment) {
      out += "#" + item->text;
    } else if (item->kind == lumivex::kPrintcapInclude) {
      out += "<" + item->text + ">";
    } else {
      const lumivex::PrintcapEntry& e = *item->entry;
      for (size_t i = 0; i < e.names.size(); i++) out += (i ? "|" : "") + e.names[i];
      out += "{";
      // Comment lines inside the entry show as "%text" where they stand.
      std::vector<std::string> parts;
      size_t index = 0;
      auto notes = [&](size_t position) {
        for (const auto& c : e.comments)
          if (std::min(c.position, e.capabilities.size()) == position)
            parts.push_back("%" + c.text);
      };
      for (const auto& cap : e.capabilities) {
        notes(index++);
        std::string part = cap.name;
        if (cap.value) part += ((cap.flags & lumivex::kPrintcapNumeric) ? "#" : "=") + *cap.value;
        parts.push_back(part);
      }
      notes(index);
      for (size_t i = 0; i < parts.size(); i++) out += (i ? ";" : "") + parts[i];
      out += "}";
    }
  }
  return out;
}

using harness::MessageCapture;

}  // namespace printcap_test
