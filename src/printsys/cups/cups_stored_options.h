// The user's options file, which lpoptions rewrites in place, kept safe
// from an lpoptions that does not end well, and the runs of lpoptions that
// are to store something there.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printsys/cups/cups_lpoptions_file.h"
#include "runtime/handles.h"

namespace lumivex {

// The user's options file as lpoptions finds it, for root too: in HOME,
// else (HOME unset or empty) in the home the password database gives.
// None when neither names one.
std::optional<std::string> CupsUserOptionsPath();

// One run of lpoptions that is to leave something in the options file.
struct CupsLpoptionsRun {
  const char* program = nullptr;
  std::vector<std::string> argv;
  std::string host;  // named when the call's deadline ends the run
  std::string home;  // HOME for the run; "" keeps the caller's
  // What the run is to do, for the message ("store the options of p1").
  std::string what;
  // Whether the file afterwards holds what the run was to store; none: the
  // exit status alone tells.
  std::function<bool(const LpoptionsFile&)> stored;
  // lpoptions leaves out of the file what the server already has as its
  // default: when the file does not hold it all, lpoptions is run with
  // list_argv and its listing of the queue's options (the server's with
  // the user's) asked whether they hold it.
  std::vector<std::string> list_argv;
  std::function<bool(const CupsOptions&)> listed;
};

// Runs it within the call's deadline. True when it ended well and the file
// holds what it was to store; otherwise the failure is reported with
// lpoptions' own message, if it gave one (a run the deadline ended is
// reported as such).
bool CupsRunLpoptions(const CupsLpoptionsRun& run);

// Holds the user's options file ($HOME/.cups/lpoptions) as it was when made
// and puts it back when destroyed, unless EndedWell was called: lpoptions
// killed at the call's deadline may have cut it short, and a run refused
// after "-x" would leave the queue's options removed. A file that could not
// be read (too large, not a regular file) is left to lpoptions.
class CupsStoredOptionsGuard {
 public:
  CupsStoredOptionsGuard();
  ~CupsStoredOptionsGuard();
  CupsStoredOptionsGuard(const CupsStoredOptionsGuard&) = delete;
  CupsStoredOptionsGuard& operator=(const CupsStoredOptionsGuard&) = delete;
  void EndedWell() { ended_well_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
  std::optional<std::string> content_;  // none: there was no file
  bool ended_well_ = false;
};

}  // namespace lumivex
