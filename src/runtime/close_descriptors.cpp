// Closing what a child must not take into the program it runs. This runs
// between fork and exec: no allocation, no locks, system calls only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/process.h"

namespace lumivex {

namespace {

// Where neither close_range nor /proc serves, every descriptor below the
// limit is closed, with a bound so that a huge limit cannot stall the child.
constexpr unsigned kMaxDescriptorsTried = 1u << 20;

// The fixed part of what getdents64 returns; the name follows d_type.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
};
constexpr size_t kNameOffset = offsetof(LinuxDirent64, d_type) + 1;

bool ParseDescriptor(const char* name, unsigned* fd) {
  if (!*name) return false;
  unsigned value = 0;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9' || value > (~0u - 9) / 10) return false;
    value = value * 10 + static_cast<unsigned>(*name - '0');
  }
  *fd = value;
  return true;
}

// Closes each descriptor in [from, to] that /proc/self/fd lists; false when
// the list cannot be read.
bool CloseListed(unsigned from, unsigned to) {
  const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buffer[4096];
  // The listing goes by descriptor number: closing those listed already
  // makes it skip none.
  for (;;) {
    const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (got < 0) {
      close(dir);
      return false;
    }
    if (got == 0) break;
    for (long offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
      const char* name = buffer + offset + kNameOffset;
      offset += entry->d_reclen;
      unsigned fd;
      if (ParseDescriptor(name, &fd) && fd >= from && fd <= to && fd != static_cast<unsigned>(dir))
        close(static_cast<int>(fd));
    }
  }
  close(dir);
  return true;
}

void CloseRange(unsigned from, unsigned to) {
  if (from > to) return;
  // Refused with ENOSYS before Linux 5.9, and with EPERM or ENOSYS by some
  // seccomp profiles of containers.
  if (close_range(from, to, 0) == 0) return;
  if (CloseListed(from, to)) return;
  // Up to the hard limit: descriptors opened under a raised soft limit stay
  // open when it is lowered again before programs are started.
  struct rlimit limit {};
  unsigned end = kMaxDescriptorsTried;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    const rlim_t highest = std::max(limit.rlim_cur, limit.rlim_max);
    if (highest < end) end = static_cast<unsigned>(highest);
  }
  for (unsigned fd = from; fd <= to && fd < end; ++fd) close(static_cast<int>(fd));
}

}  // namespace

void CloseOtherDescriptors(int keep1, int keep2) {
  int keep[2] = {std::min(keep1, keep2), std::max(keep1, keep2)};
  unsigned from = STDERR_FILENO + 1;
  for (int fd : keep) {
    if (fd < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(fd) > from) CloseRange(from, static_cast<unsigned>(fd) - 1);
    from = static_cast<unsigned>(fd) + 1;
  }
  CloseRange(from, ~0U);
}

}  // namespace lumivex
