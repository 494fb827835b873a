// Replacing a file as a whole: the new content goes into a temporary file
// beside it, which is then renamed into place, so that a crash or a full disk
// never leaves a truncated file and readers see the old or the new content.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/handles.h"

namespace lumivex {

// Writes the new content into the temporary file (open as fd, named path).
using FileContentWriter = std::function<bool(int fd, const std::string& path)>;

// The path is walked one element at a time (runtime/trusted_path.h): a link
// is followed, to its target, only when nobody but root or the caller could
// have placed it; any other refuses the write with ELOOP, a dangling one
// with ENOENT. An existing file must be writable; it keeps its mode (and,
// for root, its owner) when it is the caller's or lies in a directory only
// root or the caller can write: a file someone else put there hands on
// neither. False with errno set on failure; the old file is intact.
// A writable file whose directory refuses the temporary file is rewritten
// in place instead (truncated, written, synced); should that fail, the old
// content is written back as far as possible and false returned.
bool ReplaceFile(const std::string& path, const FileContentWriter& write_content);
// With a mode, the file gets exactly that mode instead.
bool ReplaceFileContent(const std::string& path, std::string_view content,
                        std::optional<mode_t> mode = std::nullopt);

// What a file is to hold for a replacement to go ahead: that content, or
// (none) no file at all.
using Expected = std::optional<std::string>;
enum class ReplaceOutcome { kReplaced, kChanged, kFailed };
// ReplaceFileContent, only while the file still holds expected, looked at
// once the new content is written and synced. The two files are then
// swapped in one step and the one swapped out looked at again: where
// another program's file took the name meanwhile, they are swapped back,
// and a file that took it after the swap stays as the latest. Where no
// file was expected, the rename refuses one that appeared. A file rewritten
// in place (a directory that takes no new file, or a file with a second
// name, which stays one file) is looked at before it is truncated. Where
// the file system has no such renames (NFS, SMB), the look and a plain
// rename (or a link) do. A file of the same owner as its directory, which
// nobody else can write, keeps its owner and mode. kChanged when it no
// longer held expected: the file is left as it is. These replacements of
// one directory take turns (a lock on it, waited for until lock_until;
// none: as long as it takes). Left open: a program that rewrites the file
// in place, as lpoptions does, after that last look loses its write, since
// it takes no lock.
ReplaceOutcome ReplaceFileContentIf(
    const std::string& path, const Expected& expected, std::string_view content,
    std::optional<std::chrono::steady_clock::time_point> lock_until = std::nullopt);

// The file ReplaceFile(path) would replace, open for reading through the
// same walk; empty with errno set (ENOENT when there is none, EMLINK for a
// file with more than one name in a directory others can write). *kept,
// when given, tells whether replacing it would keep its mode and owner;
// *only_ours whether nobody but root or the caller could have chosen the
// file or written its content (see PathPlace::only_ours, ContentOnlyOurs).
Fd OpenFileToReplace(const std::string& path, bool* kept = nullptr, bool* only_ours = nullptr);

}  // namespace lumivex
