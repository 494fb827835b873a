// The user's options file ($HOME/.cups/lpoptions) read back as the client
// library reads it, to see whether lpoptions stored what it was asked: its
// exit status does not say (it exits 0 when the server refuses it the list
// of printers, having stored nothing).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/handles.h"

namespace lumivex {

// One destination of the file: "Dest NAME[/INSTANCE] options" or
// "Default NAME[/INSTANCE] options", the options of all its lines together,
// a later one over an earlier one.
struct LpoptionsDest {
  std::string name;
  std::string instance;  // "" for the queue itself
  CupsOptions options;
};

struct LpoptionsFile {
  std::vector<LpoptionsDest> dests;
  std::optional<size_t> default_dest;  // the last Default line's, in dests

  // The destination "NAME" or "NAME/INSTANCE", its parts compared without
  // regard to case as the server and the client library do; none when no
  // line names it.
  const LpoptionsDest* Find(std::string_view dest) const;
};

// The file open as fd (which this takes over), read as the client library
// reads it: a gzip file unpacked, lines as cupsFileGetConf gives them
// (comments, blanks), the options through cupsParseOptions. None when it
// cannot be read or holds more than kLpoptionsMaxBytes.
constexpr long long kLpoptionsMaxBytes = 1 << 20;
std::optional<LpoptionsFile> ReadLpoptions(Fd fd);
// The file at path, when it is a regular file; an absent one holds nothing.
// None, with errno, when it cannot be read.
std::optional<LpoptionsFile> ReadLpoptionsFile(const std::string& path);

// Whether the file stores for dest each option that the option texts
// ("-o" arguments of lpoptions) stand for as cupsParseOptions reads them,
// with that value; lpoptions stores an empty value as the bare name, which
// reads back as "true". With no texts: whether it stores no options for dest.
bool LpoptionsHold(const LpoptionsFile& file, std::string_view dest,
                   const std::vector<std::string>& texts);
// Whether options hold each option the texts stand for, with that value.
bool OptionsHold(const CupsOptions& options, const std::vector<std::string>& texts);
// Whether the file names dest as the user's default destination.
bool LpoptionsDefaultIs(const LpoptionsFile& file, std::string_view dest);

}  // namespace lumivex
