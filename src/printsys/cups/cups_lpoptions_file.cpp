#include "printsys/cups/cups_lpoptions_file.h"

#include <cups/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "runtime/regular_file.h"

namespace lumivex {

namespace {

// The client library's line buffer for this file: a longer line reaches it
// in pieces, each read as a line of its own.
constexpr size_t kLineBytes = 8192;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// As the server and the client library compare names: ASCII letters alike.
bool SameNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

std::pair<std::string_view, std::string_view> NameAndInstance(std::string_view dest) {
  const size_t slash = dest.find('/');
  if (slash == std::string_view::npos) return {dest, {}};
  return {dest.substr(0, slash), dest.substr(slash + 1)};
}

}  // namespace

const LpoptionsDest* LpoptionsFile::Find(std::string_view dest) const {
  const auto [name, instance] = NameAndInstance(dest);
  for (const LpoptionsDest& entry : dests)
    if (SameNoCase(entry.name, name) && SameNoCase(entry.instance, instance)) return &entry;
  return nullptr;
}

std::optional<LpoptionsFile> ReadLpoptions(Fd fd) {
  CupsFile file(fd ? cupsFileOpenFd(fd.get(), "r") : nullptr);
  if (!file) return std::nullopt;
  fd.release();  // the file's reader closes it now
  LpoptionsFile result;
  char line[kLineBytes];
  for (;;) {
    char* value = nullptr;
    int number = 0;
    if (!cupsFileGetConf(file.get(), line, sizeof line, &value, &number)) break;
    if (cupsFileTell(file.get()) > kLpoptionsMaxBytes) return std::nullopt;
    const bool is_default = SameNoCase(line, "default");
    if ((!is_default && !SameNoCase(line, "dest")) || !value) continue;
    // NAME, then /INSTANCE, up to the first blank; the options follow.
    char* end = value;
    while (*end && !IsSpace(*end) && *end != '/') ++end;
    std::string name(value, end);
    std::string instance;
    if (*end == '/') {
      char* start = ++end;
      while (*end && !IsSpace(*end)) ++end;
      instance.assign(start, end);
    }
    const std::string dest = instance.empty() ? name : name + "/" + instance;
    const LpoptionsDest* known = result.Find(dest);
    size_t index = known ? static_cast<size_t>(known - result.dests.data()) : result.dests.size();
    if (!known) result.dests.push_back({std::move(name), std::move(instance), {}});
    CupsOptions& options = result.dests[index].options;
    options.count = cupsParseOptions(end, options.count, &options.options);
    if (is_default) result.default_dest = index;
  }
  return result;
}

std::optional<LpoptionsFile> ReadLpoptionsFile(const std::string& path) {
  Fd fd = OpenRegularFile(path.c_str());
  if (!fd && errno == ENOENT) return LpoptionsFile{};
  return ReadLpoptions(std::move(fd));
}

namespace {

CupsOptions Parsed(const std::vector<std::string>& texts) {
  CupsOptions asked;
  for (const std::string& text : texts)
    asked.count = cupsParseOptions(text.c_str(), asked.count, &asked.options);
  return asked;
}

bool Hold(const CupsOptions& options, const CupsOptions& asked) {
  for (int i = 0; i < asked.count; ++i) {
    const cups_option_t& option = asked.options[i];
    const char* expected = *option.value ? option.value : "true";
    const char* value = cupsGetOption(option.name, options.count, options.options);
    if (!value || std::strcmp(value, expected) != 0) return false;
  }
  return true;
}

}  // namespace

bool OptionsHold(const CupsOptions& options, const std::vector<std::string>& texts) {
  return Hold(options, Parsed(texts));
}

bool LpoptionsHold(const LpoptionsFile& file, std::string_view dest,
                   const std::vector<std::string>& texts) {
  const CupsOptions asked = Parsed(texts);
  const LpoptionsDest* stored = file.Find(dest);
  if (asked.count == 0) return !stored || stored->options.count == 0;
  return stored && Hold(stored->options, asked);
}

bool LpoptionsDefaultIs(const LpoptionsFile& file, std::string_view dest) {
  const LpoptionsDest* named = file.Find(dest);
  return named && file.default_dest && &file.dests[*file.default_dest] == named;
}

}  // namespace lumivex
