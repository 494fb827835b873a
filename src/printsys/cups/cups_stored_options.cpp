#include "printsys/cups/cups_stored_options.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "printsys/cups/cups_deadline.h"
#include "printsys/cups/cups_server_program.h"
#include "runtime/messages.h"
#include "runtime/replace_file.h"
#include "runtime/streams.h"
#include "runtime/text.h"
#include "runtime/trusted_path.h"

namespace lumivex {

namespace {

constexpr const char* kDir = "/.cups";
constexpr const char* kInHome = "/.cups/lpoptions";

// The run's environment: its own HOME.
std::vector<std::string> RunEnvironment(const CupsLpoptionsRun& run) {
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

// False, said once, when the call's time is up.
bool InTime(const std::string& host) {
  CupsDeadline* deadline = CupsDeadline::Current();
  if (!deadline || !deadline->Expired()) return true;
  deadline->ReportExpired(host.c_str());
  return false;
}

std::string Why(int error) {
  switch (error) {
    case EFBIG:
      return "it holds more than " + std::to_string(kLpoptionsMaxBytes) + " bytes";
    case EINVAL:
      return "it is not a regular file";
    case EBADMSG:
      return "its lines are not read as they are written";
    case EILSEQ:
      return "its compressed data is damaged";
    default:
      return std::strerror(error);
  }
}

// A home of the call's own, with the options directory in it; removed with
// whatever lpoptions left there.
class ScratchHome {
 public:
  ScratchHome() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) {
      errno = error.value();
      return;
    }
    std::string path = (temp / "lumivexXXXXXX").string();
    if (!mkdtemp(path.data())) return;
    if (mkdir((path + kDir).c_str(), 0700) != 0) {
      rmdir(path.c_str());
      return;
    }
    path_ = path;
  }
  ~ScratchHome() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const std::string& path() const { return path_; }
  std::string file() const { return path_ + kInHome; }

 private:
  std::string path_;
};

// The user's file as ReplaceFileContentIf will find it (the same walk, the
// same links), when it is a regular file; none with errno otherwise.
std::optional<LpoptionsFile> ReadUserFile(const std::string& path, Expected* before) {
  Fd fd = OpenFileToReplace(path);
  if (!fd && errno == ENOENT) {
    before->reset();
    return LpoptionsFile{};
  }
  struct stat info {};
  if (!fd || fstat(fd.get(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::string raw;
  std::optional<LpoptionsFile> file = ReadLpoptions(std::move(fd), &raw);
  if (file) *before = std::move(raw);
  return file;
}

bool WriteNew(const std::string& path, const std::string& content) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return fd && WriteAll(fd.get(), content) && fd.Close() == 0;
}

// The user's options directory, made as lpoptions makes it when there is
// none. A link in its place is never followed to make a directory at the
// far end: one that leads nowhere leaves the file nowhere to go.
bool MakeOptionsDir(const std::string& path) {
  const std::string dir = path.substr(0, path.rfind('/'));
  std::optional<PathPlace> place = WalkToParent(dir, false);
  if (!place || place->name.empty()) return false;
  return mkdirat(place->dir.get(), place->name.c_str(), 0700) == 0 || errno == EEXIST;
}

// Runs it within the call's deadline. True when it ended well and the file
// holds what it was to store; otherwise the failure is reported with
// lpoptions' own message, if it gave one (a run the deadline ended is
// reported as such).
bool CupsRunLpoptions(const CupsLpoptionsRun& run) {
  std::string errors;
  const int result =
      CupsRunServerProgram({.path = run.program, .out = -1, .env = RunEnvironment(run)}, run.argv,
                           run.host, &errors);
  if (result == -1) return false;  // not started, or ended at the deadline: said so
  if (result == 0 && !run.stored) return true;
  if (result == 0) {
    if (!InTime(run.host)) return false;
    const std::optional<LpoptionsFile> file = ReadLpoptionsFile(run.home + kInHome);
    if (file && run.stored(*file)) return true;
    if (run.listed && Listed(run)) return true;
  }
  Message("lpoptions did not %s%s%s\n", run.what.c_str(), errors.empty() ? "" : ": ",
          errors.c_str());
  return false;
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

bool CupsChangeUserOptions(const std::string& queue, LpoptionsMark mark,
                           std::vector<CupsLpoptionsRun> runs) {
  if (runs.empty()) return false;
  const std::optional<std::string> path = CupsUserOptionsPath();
  if (!path) {
    Message("lpoptions not run: the user has no home for the options file\n");
    return false;
  }
  const std::string shown = ControlBytesMasked(*path);
  // What the user's file holds now: the copy is made from it, and it must
  // still hold it when the result goes in.
  Expected before;
  const std::optional<LpoptionsFile> user = ReadUserFile(*path, &before);
  if (!user) {
    Message("lpoptions not run: the user's options file %s cannot be read: %s\n", shown.c_str(),
            Why(errno).c_str());
    return false;
  }
  const ScratchHome scratch;
  if (scratch.path().empty() || (before && !WriteNew(scratch.file(), *before))) {
    Message("lpoptions not run: no copy of the user's options file: %s\n", std::strerror(errno));
    return false;
  }
  for (CupsLpoptionsRun& run : runs) {
    run.home = scratch.path();
    if (!CupsRunLpoptions(run)) return false;
  }
  if (!InTime(runs.front().host)) return false;
  const std::optional<LpoptionsFile> made = ReadLpoptionsFile(scratch.file());
  // lpoptions ends every line; one without its end was cut short (a full
  // disk), and lpoptions says nothing of it.
  if (made && !made->text.empty() && made->text.back() != '\n') {
    Message("lpoptions did not %s: it left its file cut short\n", runs.back().what.c_str());
    return false;
  }
  std::optional<std::string> merged;
  if (made) merged = MergeLpoptionsEntry(*user, *made, queue, mark);
  if (!merged) {
    Message("The options lpoptions stored for %s could not be put into the user's options file "
            "%s\n",
            ControlBytesMasked(queue).c_str(), shown.c_str());
    return false;
  }
  if (merged == user->text) return true;  // nothing to change
  if (!before && !MakeOptionsDir(*path)) {
    Message("The user's options file %s could not be written: %s\n", shown.c_str(),
            std::strerror(errno));
    return false;
  }
  const CupsDeadline* deadline = CupsDeadline::Current();
  switch (ReplaceFileContentIf(*path, before, *merged,
                               deadline ? deadline->End() : std::nullopt)) {
    case ReplaceOutcome::kReplaced:
      return true;
    case ReplaceOutcome::kChanged:
      Message("The user's options file %s changed while lpoptions ran: left as it is\n",
              shown.c_str());
      return false;
    case ReplaceOutcome::kFailed:
      if (errno == ETIMEDOUT && !InTime(runs.front().host)) return false;  // said so
      break;
  }
  Message("The user's options file %s could not be written: %s\n", shown.c_str(),
          std::strerror(errno));
  return false;
}

}  // namespace lumivex
