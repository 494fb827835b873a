// The CUPS version, as the installation's cups-config tells it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>

#include "printsys/cups/cups_driver.h"
#include "runtime/handles.h"
#include "runtime/process.h"
#include "runtime/signals.h"

namespace lumivex {

namespace {

// A number of at most nine digits at *text, which moves behind it.
bool ReadNumber(const char*& text, int& number) {
  if (*text < '0' || *text > '9') return false;
  long value = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (++digits > 9 || (value = value * 10 + (*text - '0')) > INT_MAX) return false;
  number = static_cast<int>(value);
  return true;
}

// What fd gives until its end or until seconds have passed; the first line
// of it, at most 100 bytes and without its line end.
std::string FirstLineWithin(int fd, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string line;
  bool line_ended = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && !line_ended; ++i) {
      if (buffer[i] == '\n' || buffer[i] == '\r')
        line_ended = true;
      else if (line.size() < 100)
        line += buffer[i];
    }
  }
  return line;
}

}  // namespace

bool CupsDriver::ParseVersion(const char* line, int out[3]) {
  if (!line) return false;
  while (*line == ' ' || *line == '\t') ++line;
  int parts[3] = {0, 0, 0};
  if (!ReadNumber(line, parts[0]) || *line++ != '.' || !ReadNumber(line, parts[1])) return false;
  if (line[0] == '.' && line[1] >= '0' && line[1] <= '9' && !ReadNumber(++line, parts[2]))
    return false;
  for (int i = 0; i < 3; ++i) out[i] = parts[i];
  return true;
}

int CupsDriver::GetVersion(int* major, int* minor, int* patch) {
  int version[3] = {version_[0], version_[1], version_[2]};
  if (version[0] == 0) {
    const std::string program = settings_.cupsroot.value_or("") + "/bin/cups-config";
    if (access(program.c_str(), X_OK) != 0) return 0;
    std::optional<PipePair> pipe = PipePair::Open(O_CLOEXEC);
    if (!pipe) {
      std::perror("CUPS_GetVersion: pipe");
      return 0;
    }
    // SIGCHLD stays at its default meanwhile: ignored, it would let the child
    // be reaped before we wait for it.
    const ScopedSignalHandler child_default(SIGCHLD, SIG_DFL);
    pid_t pid = 0;
    if (ExecProgram({.path = program.c_str(), .out = pipe->write_end.get(), .pid_out = &pid},
                    {"--version"}) != 0)
      return 0;                 // not started: the handle still closes the write end
    pipe->write_end.release();  // handed over and closed
    // Read before waiting, so a talkative program cannot fill the pipe and
    // wait for us; neither the reading nor the waiting outlasts the limit.
    const std::string line = FirstLineWithin(pipe->read_end.get(), tool_time_limit_seconds_);
    pipe->read_end.reset();
    if (WaitForChild(pid, false, tool_time_limit_seconds_) != 0 || line.empty()) return 0;
    // Only a whole version changes the cache.
    if (!ParseVersion(line.c_str(), version)) return 0;
    for (int i = 0; i < 3; ++i) version_[i] = version[i];
  }
  if (major) *major = version[0];
  if (minor) *minor = version[1];
  if (patch) *patch = version[2];
  return 1;
}

}  // namespace lumivex
