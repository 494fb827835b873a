#include "printsys/cups/cups_stored_options.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

CupsStoredOptionsGuard::CupsStoredOptionsGuard() {
  const char* home = getenv("HOME");
  if (!home || !*home) return;
  path_ = std::string(home) + "/.cups/lpoptions";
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
