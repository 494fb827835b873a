#include "cups_lpoptions_fuzz_checks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "printsys/cups/cups_lpoptions_file.h"
#include "printsys/cups/cups_lpoptions_merge.h"
#include "runtime/handles.h"
#include "runtime/option_words.h"

namespace cups_lpoptions_fuzz {

namespace {

using namespace lumivex;

std::optional<LpoptionsFile> Read(const std::string& content) {
  Fd fd(memfd_create("lpoptions", MFD_CLOEXEC));
  if (!fd ||
      write(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    return std::nullopt;
  lseek(fd.get(), 0, SEEK_SET);
  return ReadLpoptions(std::move(fd));
}

std::string DestName(const LpoptionsDest& dest) {
  return dest.instance ? dest.name + "/" + *dest.instance : dest.name;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Any file that can be read takes a queue's new entry, whichever queue, with
// the default mark kept or moved (the merge checks what it made reads back
// as meant).
std::string MergeFault(const LpoptionsFile& user) {
  if (user.text.size() > kLpoptionsMaxBytes / 2) return "";
  std::vector<std::string> queues = {"p1"};
  for (const LpoptionsDest& dest : user.dests)
    if (queues.size() < 4 && !dest.name.empty() &&
        dest.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") ==
            std::string::npos)
      queues.push_back(dest.name);
  for (const std::string& queue : queues) {
    for (const std::string& made_text : {std::string(), "Dest " + queue + " media=A4 sides=one-sided\n",
                                         "Default " + queue + " a='b c'\n"}) {
      const std::optional<LpoptionsFile> made = Read(made_text);
      if (!made) return "a made file read as none";
      for (const LpoptionsMark mark : {LpoptionsMark::kKeep, LpoptionsMark::kSet})
        if (!MergeLpoptionsEntry(user, *made, queue, mark))
          return "no merge for " + queue + " of: " + made_text;
    }
  }
  return "";
}

}  // namespace

std::string Exercise(const std::string& input) {
  const std::optional<LpoptionsFile> file = Read(input);
  // Only what is, or unpacks to, more than the limit is refused: the lines
  // of anything else are found where the client library reads them.
  // A gzip file whose stream is not whole is refused too.
  if (!file)
    return errno == EFBIG || (errno == EILSEQ && input.compare(0, 2, "\x1f\x8b") == 0)
               ? ""
               : "a file read as none: " + std::string(strerror(errno));
  const std::optional<LpoptionsFile> again = Read(input);
  if (!again || again->dests.size() != file->dests.size() ||
      again->default_dest != file->default_dest)
    return "read differently the second time";
  if (file->default_dest && *file->default_dest >= file->dests.size())
    return "the default is no destination of the file";
  for (const LpoptionsDest& dest : file->dests) {
    const std::string name = DestName(dest);
    // Each destination once, found by its name in any case.
    if (file->Find(name) != &dest || file->Find(Upper(name)) != &dest)
      return "a destination not found by its name: " + name;
    if (dest.name.find_first_of(" \t\n/") != std::string::npos)
      return "a blank or slash in a name: " + name;
    const bool is_default = file->default_dest && &file->dests[*file->default_dest] == &dest;
    if (LpoptionsDefaultIs(*file, name) != is_default) return "default misjudged for " + name;
    // Its own options, asked as the option texts they would be written
    // as, are what it holds.
    std::vector<std::string> texts;
    for (int i = 0; i < dest.options.count; ++i) {
      const cups_option_t& option = dest.options.options[i];
      if (!*option.value) continue;
      std::string text = OptionWordText(option.name, option.value);
      if (!OptionWordProblem(text)) texts.push_back(std::move(text));
    }
    // (No texts would ask for no options at all.)
    if (!texts.empty() && !LpoptionsHold(*file, name, texts))
      return "its own options not held for " + name;
    if (dest.options.count > 0 && LpoptionsHold(*file, name, {}))
      return "options held as none for " + name;
  }
  if (std::string fault = MergeFault(*file); !fault.empty()) return fault;
  // Nothing is held for a destination the file does not name.
  const std::string absent = "no such destination";
  if (file->Find(absent)) return "found a destination no line names";
  if (!LpoptionsHold(*file, absent, {}) || LpoptionsHold(*file, absent, {"media=A4"}))
    return "options held for a destination no line names";
  return "";
}

}  // namespace cups_lpoptions_fuzz
