#include "printsys/cups/cups_stored_options.h"

#include <cups/cups.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "printsys/cups/cups_server_program.h"
#include "runtime/messages.h"
#include "runtime/replace_file.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

// Far beyond any user's options.
constexpr size_t kMaxBytes = 16u << 20;

std::optional<std::string> Content(const Fd& fd) {
  std::string content;
  if (!fd || !ReadAtMost(fd.get(), kMaxBytes, &content)) return std::nullopt;
  return content;
}

constexpr const char* kInHome = "/.cups/lpoptions";

// The run's environment: its own HOME, when it has one.
std::vector<std::string> RunEnvironment(const CupsLpoptionsRun& run) {
  if (run.home.empty()) return {};
  return {"HOME=" + run.home};
}

// Whether lpoptions' listing of the queue's options holds what the run was
// to store.
bool Listed(const CupsLpoptionsRun& run) {
  std::string listing, ignored;
  if (CupsRunServerProgram({.path = run.program, .env = RunEnvironment(run)}, run.list_argv,
                           run.host, &ignored, &listing) != 0)
    return false;
  CupsOptions options;
  options.count = cupsParseOptions(listing.c_str(), 0, &options.options);
  return run.listed(options);
}

}  // namespace

std::optional<std::string> CupsUserOptionsPath() {
  if (const char* home = getenv("HOME"); home && *home) return std::string(home) + kInHome;
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || !*found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir) + kInHome;
}

bool CupsRunLpoptions(const CupsLpoptionsRun& run) {
  std::string errors;
  const int result =
      CupsRunServerProgram({.path = run.program, .out = -1, .env = RunEnvironment(run)}, run.argv,
                           run.host, &errors);
  if (result == -1) return false;  // not started, or ended at the deadline: said so
  if (result == 0 && !run.stored) return true;
  if (result == 0) {
    const std::optional<std::string> path =
        run.home.empty() ? CupsUserOptionsPath() : std::optional(run.home + kInHome);
    const std::optional<LpoptionsFile> file =
        path ? ReadLpoptionsFile(*path) : std::optional<LpoptionsFile>();
    if (file && run.stored(*file)) return true;
    if (run.listed && Listed(run)) return true;
  }
  Message("lpoptions did not %s%s%s\n", run.what.c_str(), errors.empty() ? "" : ": ",
          errors.c_str());
  return false;
}

CupsStoredOptionsGuard::CupsStoredOptionsGuard() {
  const std::optional<std::string> path = CupsUserOptionsPath();
  if (!path) return;
  path_ = *path;
  Fd fd = OpenFileToReplace(path_);
  if (!fd && errno == ENOENT) {
    kept_ = true;
    return;
  }
  content_ = Content(fd);
  kept_ = content_.has_value();
}

CupsStoredOptionsGuard::~CupsStoredOptionsGuard() {
  if (ended_well_ || !kept_) return;
  if (Content(OpenFileToReplace(path_)) == content_) return;  // as it was
  if (content_) {
    if (!ReplaceFileContent(path_, *content_))
      Message("The user's options file %s could not be put back\n", path_.c_str());
  } else if (unlink(path_.c_str()) != 0 && errno != ENOENT) {
    Message("The user's options file %s could not be removed\n", path_.c_str());
  }
}

}  // namespace lumivex
