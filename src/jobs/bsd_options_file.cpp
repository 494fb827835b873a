#include "jobs/bsd_options_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "config/queue_option_parse.h"
#include "runtime/handles.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

constexpr size_t kLineBufferSize = 1022;
char g_options_argument[2 + kLineBufferSize] = "-j";
std::function<void(const std::string& path)> g_before_removal;

bool IsDecimalNumber(const char* text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (!isdigit(static_cast<unsigned char>(*text))) return false;
  return true;
}

bool IsUsersUid(uid_t uid, const char* user) {
  if (!user || !*user) return false;
  const passwd* entry = getpwnam(user);
  return entry && entry->pw_uid == uid;
}

// Why a file is not to be trusted with the job's options; nullptr when it is.
// Only the job's own user can have written it for this job: a file of
// root's serves root's jobs alone, as lpr names every other job after the
// user who ran it, whatever "-i" that user gave.
const char* DistrustReason(const struct stat& st, const char* job_user) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_nlink != 1) return "more than one link";
  if (!IsUsersUid(st.st_uid, job_user)) return "not owned by the job's user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by group or others";
  return nullptr;
}

void ReportIgnored(const std::string& path, const char* reason) {
  Message("Ignoring BSD options file %s: %s", path.c_str(), reason);
}

// The file's one line into the buffer, reading no further than the line
// can hold: a huge file costs no more than a small one. The rest of a
// longer line is dropped with a message.
void ReadOptionsLine(int fd, const std::string& path, char* line) {
  size_t got = 0;
  while (got < kLineBufferSize) {
    const ssize_t n = read(fd, line + got, kLineBufferSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const size_t end = std::find_if(line, line + got, [](char c) { return c == '\r' || c == '\n'; }) - line;
  if (end == kLineBufferSize)
    Message("BSD options file %s: only the first %d characters of its line are read", path.c_str(),
            static_cast<int>(kLineBufferSize - 1));
  line[std::min(end, kLineBufferSize - 1)] = '\0';
}

}  // namespace

const char* BsdOptionsArgument() { return g_options_argument; }

void SetBsdOptionsFileBeforeRemoval(std::function<void(const std::string& path)> hook) {
  g_before_removal = std::move(hook);
}

bool ReadBsdOptionsFile(Queue* queue, const char* number_text, char** argument,
                        const char* job_user) {
  if (!number_text || !IsDecimalNumber(number_text)) return false;
  std::string path = std::string("/tmp/tessarin-jobopts-") + number_text;

  // O_NONBLOCK keeps a planted pipe from stopping the open.
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP) ReportIgnored(path, "a symbolic link");
    return false;
  }
  // Judged on what was opened, so the name cannot be swapped in between.
  struct stat opened;
  if (fstat(fd.get(), &opened) != 0) return false;
  if (const char* reason = DistrustReason(opened, job_user)) {
    ReportIgnored(path, reason);
    return false;
  }
  char* line = g_options_argument + 2;
  ReadOptionsLine(fd.get(), path, line);
  fd.reset();

  ParseQueueOptions(queue, line, 0, 1);
  if (argument) *argument = g_options_argument;

  if (g_before_removal) g_before_removal(path);
  // Remove what was read, not whatever the name may lead to by now.
  struct stat now;
  if (access(path.c_str(), W_OK) == 0 && lstat(path.c_str(), &now) == 0 &&
      now.st_dev == opened.st_dev && now.st_ino == opened.st_ino && unlink(path.c_str()) != 0)
    Message("Failed to remove BSD options file: %s", path.c_str());
  return true;
}

}  // namespace lumivex
