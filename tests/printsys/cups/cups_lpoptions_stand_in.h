// What the attack tests of the user's options file share: a stand-in
// lpoptions, a scratch home for it, and a way to hold a call of the driver
// at its renames while something else writes.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cups_test_util.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_queue.h"

namespace cups_testing {

// A stand-in lpoptions storing on $HOME/.cups/lpoptions as the real one
// would for the queue (-x empties it, -p Q -o ... stores "Dest Q ...", -d Q
// "Default Q"), having first run the hook, when there is one, which may
// store otherwise and end the run itself.
struct LpoptionsStandIn {
  // The deadline of its drivers; null leaves the driver's own.
  explicit LpoptionsStandIn(const char* deadline = nullptr) : timeout(deadline) {}

  std::unique_ptr<lumivex::CupsDriver> Driver(const char* timeout_here = nullptr) const {
    auto driver = LpoptionsDriver(program);
    if (const char* t = timeout_here ? timeout_here : timeout) driver->SetOption("timeout", t);
    return driver;
  }

  const char* timeout;
  std::string dir = harness::ScratchDir("lpoptions");
  std::string hook = dir + "/hook";
  std::string program = Script(
      dir + "/lpoptions",
      "f=\"$HOME/.cups/lpoptions\"\n"
      "[ -f '" +
          hook + "' ] && . '" + hook +
          "'\n"
          "q=; op=; opts=\n"
          "while [ $# -gt 0 ]; do case \"$1\" in\n"
          "  -h) shift;; -x|-p|-d) op=$1; q=$2; shift;; -o) opts=\"$opts $2\"; shift;;\n"
          "esac; shift; done\n"
          "case $op in -x) : > \"$f\";; -p) [ -n \"$opts\" ] && echo \"Dest $q$opts\" > \"$f\";;\n"
          "  -d) echo \"Default $q\" > \"$f\";; esac\nexit 0\n");
};

// A scratch home, with ~/.cups made, as $HOME for the life of the object.
struct LpoptionsHome {
  std::string dir = harness::ScratchDir("home");
  std::string cups = dir + "/.cups";
  std::string file = cups + "/lpoptions";
  ScopedEnv env{"HOME", dir};
  LpoptionsHome() { std::filesystem::create_directories(cups); }
};

// Stores media=A4 for the queue of that name.
inline int SetMediaA4(lumivex::CupsDriver& driver, const std::string& name) {
  lumivex::CupsQueue queue;
  queue.name = name;
  const char* options[] = {"media=A4"};
  return driver.SetUserOptions(&queue, 1, options);
}

#if defined(__x86_64__)
// Filters the calls of the calling thread (and of the programs it starts):
// `on_number` decides with the call's number loaded; calls of other
// architectures pass. What seccomp returns, or -1.
inline int FilterCalls(std::vector<sock_filter> on_number, unsigned flags) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  filter.insert(filter.end(), on_number.begin(), on_number.end());
  sock_fprog program{.len = static_cast<unsigned short>(filter.size()), .filter = filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
}

// Every rename waits for the listener returned to let it go on.
inline int TrapRenames() {
  return FilterCalls(
      {
          // glibc's renameat2 without flags is the renameat call.
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 3, 0),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 1, 0),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      },
      SECCOMP_FILTER_FLAG_NEW_LISTENER);
}

// The call on a thread of its own; before its n-th rename (from 0; its
// programs' renames not counted) meanwhile(n) runs. *renames ends as the
// count of the call's renames.
inline int CallWithRenamesHeld(const std::function<int()>& call,
                               const std::function<void(int)>& meanwhile, int* renames) {
  std::promise<std::pair<int, pid_t>> started;
  std::future<std::pair<int, pid_t>> listener = started.get_future();
  std::atomic<bool> done = false;
  int result = -1;
  std::thread thread([&] {
    const int fd = TrapRenames();
    started.set_value({fd, gettid()});
    if (fd >= 0) result = call();
    done = true;
  });
  const auto [fd, tid] = listener.get();
  seccomp_notif_sizes sizes{};
  syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
  std::vector<char> buffer(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
  while (fd >= 0 && !done) {
    pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    if (wait.revents & (POLLHUP | POLLERR)) break;
    std::fill(buffer.begin(), buffer.end(), 0);
    auto* notice = reinterpret_cast<seccomp_notif*>(buffer.data());
    if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, notice) != 0) continue;
    if (static_cast<pid_t>(notice->pid) == tid) meanwhile((*renames)++);
    seccomp_notif_resp answer{
        .id = notice->id, .val = 0, .error = 0, .flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE};
    ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &answer);
  }
  thread.join();
  if (fd >= 0) close(fd);
  return result;
}
#endif

}  // namespace cups_testing
