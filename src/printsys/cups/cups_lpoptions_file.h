// The user's options file ($HOME/.cups/lpoptions) read as the client library
// reads it: to see whether lpoptions stored what it was asked (its exit
// status does not say: it exits 0 when the server refuses it the list of
// printers, having stored nothing), and to change one entry of the user's
// file while every other line stays as it was.
#pragma once

#include <cstddef>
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
  // None for the queue itself; "NAME/" is an instance of its own, named "".
  std::optional<std::string> instance;
  CupsOptions options;
};

// A "Dest" or "Default" line as the client library reads it, by where it
// lies in the file's text: a line longer than the library's line buffer is
// read as several, each piece on its own.
struct LpoptionsLine {
  size_t start = 0;      // the line's first byte
  size_t end = 0;        // past its last, without the line break
  size_t next = 0;       // past its line break
  size_t keyword = 0;    // the keyword's first byte
  size_t name = 0;       // the destination's first byte
  size_t dest = 0;       // the destination's index in dests
  bool is_default = false;
};

struct LpoptionsFile {
  std::vector<LpoptionsDest> dests;
  std::optional<size_t> default_dest;  // the last Default line's, in dests
  std::string text;                    // the file's text, unpacked
  std::vector<LpoptionsLine> lines;    // its Dest and Default lines, in order

  // The destination "NAME" or "NAME/INSTANCE", its parts compared without
  // regard to case as the server and the client library do; none when no
  // line names it.
  const LpoptionsDest* Find(std::string_view dest) const;
};

// The client library's line buffer for this file: a longer line reaches it
// in pieces of one byte less, each read as a line of its own.
constexpr size_t kLpoptionsLineBytes = 8192;

// At most this much is read from a file, and at most this much unpacked
// from a gzip one: far beyond any user's options.
constexpr size_t kLpoptionsMaxBytes = 1 << 20;

// The file open as fd (which this takes over), read as the client library
// reads it: a gzip file unpacked, lines as cupsFileGetConf gives them
// (comments, blanks), the options through cupsParseOptions. None, with
// errno, when it cannot be read; EFBIG when it holds, or unpacks to, more
// than kLpoptionsMaxBytes (nothing much past that is read or unpacked);
// EILSEQ for a gzip file that does not unpack whole (the library reads such
// a file quietly as far as its damage);
// EBADMSG when its lines cannot be told where they lie, as the library
// reads them.
// With raw, the bytes as they are in the file.
std::optional<LpoptionsFile> ReadLpoptions(Fd fd, std::string* raw = nullptr);
// The file at path, when it is a regular file (EINVAL for another kind,
// which is never opened for reading); an absent one holds nothing.
std::optional<LpoptionsFile> ReadLpoptionsFile(const std::string& path);
// The same for text that is already in memory.
std::optional<LpoptionsFile> ReadLpoptionsText(std::string_view bytes);

// Whether the file stores for dest each option that the option texts
// ("-o" arguments of lpoptions) stand for as cupsParseOptions reads them,
// with that value; lpoptions stores an empty value as the bare name, which
// reads back as "true". With no texts: whether it stores no options for dest.
bool LpoptionsHold(const LpoptionsFile& file, std::string_view dest,
                   const std::vector<std::string>& texts);
// Whether options hold each option the texts stand for, with that value.
bool OptionsHold(const CupsOptions& options, const std::vector<std::string>& texts);
// Whether two option lists hold the same options with the same values.
bool SameOptions(const CupsOptions& a, const CupsOptions& b);
// Whether the file names dest as the user's default destination.
bool LpoptionsDefaultIs(const LpoptionsFile& file, std::string_view dest);

}  // namespace lumivex
