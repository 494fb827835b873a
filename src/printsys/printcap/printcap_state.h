// Process-wide state of the printcap model, shared by its source files.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>

#include "printsys/printcap/printcap.h"

namespace lumivex::printcap_detail {

using FileList = std::list<std::unique_ptr<PrintcapFile>>;

struct State {
  std::optional<std::string> main_path;
  std::optional<std::string> selected_path;
  FileList etc_files;
  FileList selected_files;
  // The file the selection designates; may be a file of either list.
  PrintcapFile* designated = nullptr;
  int syntax = kPrintcapLprngSyntax;
  // A file asked for since the lists were last cleared could not be read.
  bool read_failed = false;
};

// Far more than any printcap holds: a larger file is not read (nor copied
// aside), so that another user's file cannot make root read without end.
constexpr long kMaxFileSize = 4L << 20;

State& GetState();
FileList& ListOf(const PrintcapFile* file);

// Reads text as a file of the given syntax into file, without following its
// includes or calling anyone: what a written file will read back as.
void ParseText(const std::string& text, PrintcapFile* file, int syntax);
// Where two files differ, in words; "" when they hold the same items.
std::string Difference(const PrintcapFile& a, const PrintcapFile& b);

}  // namespace lumivex::printcap_detail
