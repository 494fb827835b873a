// What a started program holds when close_range is refused, as a seccomp
// filter refuses it on kernels before 5.9 (ENOSYS) or in some containers
// (EPERM): its three streams, and none of its caller's files or pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness/descriptors.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "process_helpers.h"
#include "runtime/process.h"
#include "runtime/pty.h"

namespace {

using process_test::Pipe;
using process_test::ReadToEnd;

// From here on, the calls fail with error in this process and its children.
bool RefuseCalls(int error, const std::vector<unsigned>& calls) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  // Each match jumps over the checks after it and the "allow" to the refusal.
  for (size_t i = 0; i < calls.size(); ++i)
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i],
                              static_cast<unsigned char>(calls.size() - i), 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & 0xffff)));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A file and a pipe of the caller's, neither of them close-on-exec, and more
// descriptors than one read of the descriptor list holds; false on failure.
bool HoldDescriptors() {
  const int file = open("/tmp/held", O_RDWR | O_CREAT, 0600);
  int ends[2];
  if (file < 0 || pipe(ends) != 0) return false;
  for (int i = 0; i < 300; ++i)
    if (dup(file) < 0) return false;
  return true;
}

// Each way the library starts a program, running fd-list: what it printed.
struct Starter {
  const char* name;
  std::function<std::string()> run;
};

std::string ThroughExecProgram() {
  Pipe out;
  pid_t pid = 0;
  if (lumivex::ExecProgram({.path = harness::FdListTool(), .out = out.write_end, .pid_out = &pid},
                           {}) != 0)
    return "not started";
  std::string listing = ReadToEnd(out.read_end);
  lumivex::WaitForChild(pid, false, 0);
  close(out.read_end);
  return listing;
}

std::string ThroughPty() {
  pid_t pid = 0;
  const int master = lumivex::RunOnPty(harness::FdListTool(), {"fd-list"}, &pid);
  if (master < 0) return "not started";
  std::string listing = ReadToEnd(master);
  lumivex::WaitForChild(pid, false, 0);
  close(master);
  return listing;
}

// The watcher runs no program: what it holds, as "NUMBER TARGET" lines, once
// it has had a moment to close what it must not hold. Its own pidfd of the
// watched child is left out.
std::string ThroughWatcher() {
  pid_t pid = 0;
  if (lumivex::ExecProgram({.path = "/bin/sleep", .pid_out = &pid}, {"30"}) != 0) return "";
  if (lumivex::WatchChild(pid, 60, 0) != 1) return "no watcher";
  std::string listing;
  const std::string self = std::to_string(getpid());
  std::ifstream children("/proc/" + self + "/task/" + self + "/children");
  for (pid_t child; children >> child;) {
    if (child == pid) continue;
    const std::string dir = "/proc/" + std::to_string(child) + "/fd/";
    for (int tries = 0; tries < 100; ++tries) {
      listing.clear();
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target != "anon_inode:[pidfd]")
          listing += entry.path().filename().string() + " " + target + "\n";
      }
      if (harness::ListedDescriptors(listing).size() <= 3) break;
      usleep(20000);
    }
  }
  kill(pid, SIGKILL);
  lumivex::WaitForChild(pid, false, 0);
  return listing;
}

TEST(CloseOtherDescriptors, ChildrenHoldOnlyTheirStreamsWhenCloseRangeIsRefused) {
  REQUIRE_SANDBOX();
  const Starter starters[] = {{"ExecProgram", ThroughExecProgram},
                              {"RunOnPty", ThroughPty},
                              {"WatchChild", ThroughWatcher}};
  for (int error : {ENOSYS, EPERM}) {
    for (const Starter& starter : starters) {
      SCOPED_TRACE(std::string(starter.name) + (error == ENOSYS ? " ENOSYS" : " EPERM"));
      harness::WriteFile("/tmp/listing", "");
      const int status = harness::RunInChild([&] {
        if (!HoldDescriptors()) return 2;
        if (!RefuseCalls(error, {__NR_close_range})) return 3;
        if (syscall(__NR_close_range, 1000u, 1000u, 0u) != -1 || errno != error) return 4;
        const std::string listing = starter.run();
        harness::WriteFile("/tmp/listing", listing);
        std::vector<int> held = harness::ListedDescriptors(listing);
        std::sort(held.begin(), held.end());
        return held == std::vector<int>{0, 1, 2} ? 0 : 1;
      });
      EXPECT_EQ(status, 0) << harness::ReadFile("/tmp/listing");
    }
  }
}

// Without /proc the descriptors cannot be listed: each one up to the limit
// is closed. Here the listing is refused too, so the child's descriptors
// are looked at from outside, while it runs. A caller may have opened
// descriptors under a raised limit and lowered it again before starting
// programs (as is done for programs that still use select): those are
// closed as well.
TEST(CloseOtherDescriptors, WithoutAListEachDescriptorUpToTheLimitIsClosed) {
  REQUIRE_SANDBOX();
  for (const bool lowered : {false, true}) {
    SCOPED_TRACE(lowered ? "a descriptor above the lowered soft limit" : "all below the limit");
    Pipe report;
    const pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
      close(report.read_end);
      if (!HoldDescriptors()) _exit(2);
      if (lowered) {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 2048) _exit(6);
        if (dup2(report.write_end, 2000) != 2000) _exit(6);
        limit.rlim_cur = 1024;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(6);
      }
      if (!RefuseCalls(EPERM, {__NR_close_range, __NR_getdents64})) _exit(3);
      pid_t pid = 0;
      if (lumivex::ExecProgram({.path = "/bin/sleep", .pid_out = &pid}, {"20"}) != 0) _exit(4);
      if (write(report.write_end, &pid, sizeof pid) != sizeof pid) _exit(5);
      lumivex::WaitForChild(pid, false, 0);  // ended by the test
      _exit(0);
    }
    close(report.write_end);
    pid_t pid = 0;
    const bool reported = read(report.read_end, &pid, sizeof pid) == sizeof pid;
    close(report.read_end);
    std::vector<int> held;
    if (reported) {
      // Listed once it runs the program.
      const std::string proc = "/proc/" + std::to_string(pid);
      for (int i = 0; i < 250 && harness::ReadFile(proc + "/comm") != "sleep\n"; ++i) usleep(20000);
      for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd"))
        held.push_back(std::stoi(entry.path().filename().string()));
      std::sort(held.begin(), held.end());
      kill(pid, SIGKILL);
    }
    int status = -1;
    waitpid(middle, &status, 0);
    EXPECT_TRUE(reported) << status;
    EXPECT_EQ(held, (std::vector<int>{0, 1, 2}));
  }
}

}  // namespace
