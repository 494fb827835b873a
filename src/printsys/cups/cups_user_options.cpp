// The user's stored options for a queue, through the CUPS lpoptions program.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_server_program.h"
#include "printsys/cups/cups_stored_options.h"
#include "runtime/messages.h"
#include "runtime/option_words.h"
#include "runtime/process.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

// Within the call's deadline: lpoptions asks the server for its queues.
int RunLpoptions(const std::string& program, const std::string& host, std::vector<std::string> argv,
                 std::vector<std::string> env = {}) {
  return CupsRunServerProgram({.path = program.c_str(), .out = -1, .env = std::move(env)}, argv,
                              host);
}

// lpoptions -p with the new options, tried first in a home of its own: the
// user's stored options are removed only once the new ones are accepted.
bool NewOptionsAccepted(const std::string& program, const std::string& host,
                        const std::vector<std::string>& set_argv) {
  std::string scratch = (std::filesystem::temp_directory_path() / "lumivexXXXXXX").string();
  if (!mkdtemp(scratch.data())) return false;
  const int result = RunLpoptions(program, host, set_argv, {"HOME=" + scratch});
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return result == 0;
}

}  // namespace

int CupsDriver::SetUserOptions(Queue* queue, int count, const char* const* options) {
  if (!queue || !settings_.lpoptions) return 0;
  const std::string& program = *settings_.lpoptions;
  const std::string& name = AsCups(queue)->name;
  // The configured server, as every other request of the driver.
  const std::string server = ServerHostPort();
  std::vector<std::string> set_argv = {"lpoptions", "-h", server, "-p", name};
  for (int i = 0; i < count && options; ++i) {
    set_argv.emplace_back("-o");
    set_argv.emplace_back(options[i] ? options[i] : "");
    // lpoptions reads the text as options: it must be the one it stands for.
    if (const char* problem = OptionWordProblem(set_argv.back())) {
      Message("lpoptions not run: option '%s' has %s\n",
              ControlBytesMasked(set_argv.back()).c_str(), problem);
      return 0;
    }
  }
  Operation operation(*this);
  const std::string host = ServerName();
  if (!NewOptionsAccepted(program, host, set_argv)) return 0;
  CupsStoredOptionsGuard stored;
  if (RunLpoptions(program, host, {"lpoptions", "-h", server, "-x", name}) != 0) return 0;
  if (RunLpoptions(program, host, set_argv) != 0) return 0;
  stored.EndedWell();
  return 1;
}

}  // namespace lumivex
