// The user's options file, which lpoptions rewrites in place, kept safe
// from an lpoptions that does not end well.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "runtime/handles.h"

namespace lumivex {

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
