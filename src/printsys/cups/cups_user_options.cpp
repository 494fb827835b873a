// The user's stored options for a queue, through the CUPS lpoptions program.
#include <string>
#include <vector>

#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_stored_options.h"
#include "runtime/messages.h"
#include "runtime/option_words.h"
#include "runtime/text.h"

namespace lumivex {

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
  // "-x" removes the queue's old options and, with them, the user's
  // default mark when it is on the queue: the mark is kept all the same.
  CupsLpoptionsRun remove{.program = set.program,
                          .argv = {"lpoptions", "-h", server, "-x", name},
                          .host = set.host,
                          .what = "remove the options of " + ControlBytesMasked(name)};
  return CupsChangeUserOptions(name, LpoptionsMark::kKeep, {std::move(remove), std::move(set)});
}

}  // namespace lumivex
