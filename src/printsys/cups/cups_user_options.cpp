// The user's stored options for a queue, through the CUPS lpoptions program.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_stored_options.h"
#include "runtime/messages.h"
#include "runtime/option_words.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

// lpoptions -p with the new options, tried first in a home of its own: the
// user's stored options are removed only once the new ones are accepted.
bool NewOptionsAccepted(CupsLpoptionsRun trial) {
  std::string scratch = (std::filesystem::temp_directory_path() / "lumivexXXXXXX").string();
  if (!mkdtemp(scratch.data())) return false;
  trial.home = scratch;
  const bool accepted = CupsRunLpoptions(trial);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return accepted;
}

}  // namespace

int CupsDriver::SetUserOptions(Queue* queue, int count, const char* const* options) {
  if (!queue || !settings_.lpoptions) return 0;
  const std::string& name = AsCups(queue)->name;
  // The configured server, as every other request of the driver.
  const std::string server = ServerHostPort();
  std::vector<std::string> texts;
  for (int i = 0; i < count && options; ++i) {
    texts.emplace_back(options[i] ? options[i] : "");
    // lpoptions reads the text as options: it must be the one it stands for.
    if (const char* problem = OptionWordProblem(texts.back())) {
      Message("lpoptions not run: option '%s' has %s\n", ControlBytesMasked(texts.back()).c_str(),
              problem);
      return 0;
    }
  }
  CupsLpoptionsRun set{
      .program = settings_.lpoptions->c_str(),
      .argv = {"lpoptions", "-h", server, "-p", name},
      .what = "store the options of " + ControlBytesMasked(name),
      // lpoptions exits 0 also when it stored nothing.
      .stored = [&](const LpoptionsFile& file) { return LpoptionsHold(file, name, texts); },
      .list_argv = {"lpoptions", "-h", server, "-p", name}};
  if (!texts.empty())
    set.listed = [&](const CupsOptions& listed) { return OptionsHold(listed, texts); };
  for (const std::string& text : texts) {
    set.argv.emplace_back("-o");
    set.argv.push_back(text);
  }
  Operation operation(*this);
  set.host = ServerName();
  if (!NewOptionsAccepted(set)) return 0;
  CupsStoredOptionsGuard stored;
  if (!CupsRunLpoptions({.program = set.program,
                         .argv = {"lpoptions", "-h", server, "-x", name},
                         .host = set.host,
                         .what = "remove the options of " + ControlBytesMasked(name)}) ||
      !CupsRunLpoptions(set))
    return 0;
  stored.EndedWell();
  return 1;
}

}  // namespace lumivex
