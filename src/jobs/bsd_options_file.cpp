#include "jobs/bsd_options_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "config/queue_option_parse.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

constexpr size_t kLineBufferSize = 1022;
char g_options_argument[2 + kLineBufferSize] = "-j";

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
const char* DistrustReason(const struct stat& st, const char* job_user) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_nlink != 1) return "more than one link";
  if (st.st_uid != 0 && !IsUsersUid(st.st_uid, job_user))
    return "owned by neither root nor the job's user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by group or others";
  return nullptr;
}

void ReportIgnored(const std::string& path, const char* reason) {
  Message("Ignoring BSD options file %s: %s", path.c_str(), reason);
}

}  // namespace

const char* BsdOptionsArgument() { return g_options_argument; }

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
  StdioFile file(fdopen(fd.get(), "r"));
  if (!file) return false;
  fd.release();  // the stream's now
  char* line = g_options_argument + 2;
  line[0] = '\0';
  ReadLine(file.get(), line, kLineBufferSize);
  file.reset();

  ParseQueueOptions(queue, line, 0, 1);
  if (argument) *argument = g_options_argument;

  // Remove what was read, not whatever the name may lead to by now.
  struct stat now;
  if (access(path.c_str(), W_OK) == 0 && lstat(path.c_str(), &now) == 0 &&
      now.st_dev == opened.st_dev && now.st_ino == opened.st_ino && unlink(path.c_str()) != 0)
    Message("Failed to remove BSD options file: %s", path.c_str());
  return true;
}

}  // namespace lumivex
