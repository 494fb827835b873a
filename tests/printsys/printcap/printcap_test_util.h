// Helpers for the printcap tests: a compact text form of what was read and a
// message collector.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "printsys/printcap/printcap.h"
#include "harness/message_capture.h"
#include "runtime/messages.h"

namespace printcap_test {

// "names{cap;cap#1;cap=v}" per entry, "#text" per comment, "<path>" per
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
      bool first = true;
      for (const auto& cap : e.capabilities) {
        if (!first) out += ";";
        first = false;
        out += cap.name;
        if (cap.value) out += ((cap.flags & lumivex::kPrintcapNumeric) ? "#" : "=") + *cap.value;
      }
      out += "}";
    }
  }
  return out;
}

using harness::MessageCapture;

}  // namespace printcap_test
