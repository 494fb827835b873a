// What a started program holds when close_range is refused, as a seccomp
// filter refuses it on kernels before 5.9 (ENOSYS) or in some containers
// (EPERM): its three streams, and none of its caller's files or pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

// From here on, close_range fails with error in this process and its children.
bool RefuseCloseRange(int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & 0xffff)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
        // A file and a pipe of the caller's, neither of them close-on-exec.
        const int file = open("/tmp/held", O_RDWR | O_CREAT, 0600);
        Pipe caller;
        if (file < 0 || caller.read_end < 0) return 2;
        // More than one read of the descriptor list holds.
        for (int i = 0; i < 300; ++i)
          if (dup(file) < 0) return 2;
        if (!RefuseCloseRange(error)) return 3;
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

}  // namespace
