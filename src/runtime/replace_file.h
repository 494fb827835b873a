// Replacing a file as a whole: the new content goes into a temporary file
// beside it, which is then renamed into place, so that a crash or a full disk
// never leaves a truncated file and readers see the old or the new content.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumivex {

// Writes the new content into the temporary file (open as fd, named path).
using FileContentWriter = std::function<bool(int fd, const std::string& path)>;

// A symbolic link is written through to its target (a dangling one is
// refused); an existing file keeps its mode (and, for root, its owner) and
// must be writable. False with errno set on failure; the old file is intact.
// A writable file whose directory refuses the temporary file is rewritten
// in place instead (truncated, written, synced); should that fail, the old
// content is written back as far as possible and false returned.
bool ReplaceFile(const std::string& path, const FileContentWriter& write_content);
// With a mode, the file gets exactly that mode instead.
bool ReplaceFileContent(const std::string& path, std::string_view content,
                        std::optional<mode_t> mode = std::nullopt);

}  // namespace lumivex
