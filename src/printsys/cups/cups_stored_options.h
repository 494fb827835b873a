// The user's options file ($HOME/.cups/lpoptions) changed through lpoptions
// without ever being left worse: lpoptions works on a copy in a scratch
// home, and only the entry it was to change goes into the user's file, and
// only while that file still holds what the copy was made from.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printsys/cups/cups_lpoptions_file.h"
#include "printsys/cups/cups_lpoptions_merge.h"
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
  std::string home;  // HOME for the run: the scratch home CupsChangeUserOptions gives it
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

// Runs each of runs in order on a copy of the user's options file, then
// puts the queue's entry as they left it into the user's file
// (MergeLpoptionsEntry), only while that file still holds the bytes the
// copy was made from: a failed call, or another program's write meanwhile,
// leaves the user's file as it is. True when the entry went in; otherwise
// the reason is reported once.
bool CupsChangeUserOptions(const std::string& queue, LpoptionsMark mark,
                           std::vector<CupsLpoptionsRun> runs);

}  // namespace lumivex
