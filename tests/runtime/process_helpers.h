// Small rigs for the process-control tests: pipes, bounded reads, shell
// children and a look at this process's children in /proc.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/process.h"
#include "runtime/signals.h"

namespace process_test {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    if (pipe(ends) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
};

inline bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Everything until end of file, giving up after timeout_ms. Interrupted
// calls (SIGCHLD interrupts them) are retried.
inline std::string ReadToEnd(int fd, int timeout_ms = 10000, bool* ended = nullptr) {
  std::string data;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  if (ended) *ended = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return data;
    pollfd entry{fd, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return data;
    char buffer[4096];
    ssize_t length = read(fd, buffer, sizeof(buffer));
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) {
      if (ended) *ended = true;
      return data;
    }
    data.append(buffer, static_cast<size_t>(length));
  }
}

struct ProcInfo {
  pid_t pid;
  char state;
};

// The processes whose parent is this process, with their state.
inline std::vector<ProcInfo> ChildrenOfThisProcess() {
  std::vector<ProcInfo> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream fields(line.substr(close_paren + 2));
    char state = '?';
    long ppid = 0;
    fields >> state >> ppid;
    if (ppid == getpid()) children.push_back({static_cast<pid_t>(atol(entry->d_name)), state});
  }
  closedir(proc);
  return children;
}

inline double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Stopwatch {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Every test runs with the library's signal policy and must leave neither
// registered children nor processes of its own behind. A child that ignores
// SIGTERM is killed after kKillGraceMs instead of the 5 seconds of a program.
class ProcessTest : public testing::Test {
 protected:
  static constexpr int64_t kKillGraceMs = 1000;
  void SetUp() override {
    lumivex::InstallSignalHandlers("process_test");
    EXPECT_EQ(lumivex::KillGraceMs(), 5000);
    lumivex::SetKillGraceMs(kKillGraceMs);
  }
  void TearDown() override {
    lumivex::SetKillGraceMs(5000);
    lumivex::SetIdleCallback(nullptr);
    lumivex::WaitForAllChildren();
    lumivex::ReapWatchers();  // drops the records of children collected meanwhile
    EXPECT_EQ(lumivex::ChildCount(), 0);
    for (const ProcInfo& child : ChildrenOfThisProcess()) {
      ADD_FAILURE() << "child " << child.pid << " left behind in state " << child.state;
    }
  }

  // A shell child running script, not waited for.
  static pid_t StartShell(const char* script, int out = 0, int err = 0) {
    pid_t pid = 0;
    EXPECT_EQ(lumivex::ExecProgram({.path = "/bin/sh", .out = out, .err = err, .pid_out = &pid},
                                   {"-c", script}),
              0);
    return pid;
  }
};

}  // namespace process_test
