#include "runtime/pty.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "runtime/process.h"
#include "runtime/signals.h"

namespace lumivex {

namespace {

constexpr mode_t kSlaveMode = 0620;

void CloseBoth(int master, int slave) {
  close(master);
  close(slave);
}

// dup2 of the slave onto a standard stream, unless it already is that one.
bool MakeStream(int slave, int stream, const char* step) {
  if (slave == stream) return true;
  if (dup2(slave, stream) >= 0) return true;
  perror(step);
  return false;
}

}  // namespace

size_t CopyStringBounded(char* destination, const char* source, size_t size) {
  const size_t length = strlen(source);
  if (size == 0) return length;
  const size_t n = length < size - 1 ? length : size - 1;
  memcpy(destination, source, n);
  destination[n] = '\0';
  return length;
}

int pty_open(int* master, int* slave, char* name, size_t size, const termios* settings,
             const winsize* window) {
  if (master == nullptr || slave == nullptr || name == nullptr || size < 64) {
    errno = EINVAL;
    return -1;
  }
  int m = -1;
  int s = -1;
  if (openpty(&m, &s, nullptr, nullptr, nullptr) < 0) {
    perror("openpty");
    return -1;
  }
  // No program started later may hold this terminal: whoever has the master
  // reads and types into it.
  fcntl(m, F_SETFD, FD_CLOEXEC);
  fcntl(s, F_SETFD, FD_CLOEXEC);
  char own[64];
  if (int error = ttyname_r(s, own, sizeof own); error != 0) {
    CloseBoth(m, s);
    errno = error;
    return -1;
  }
  if (CopyStringBounded(name, own, size) >= size) {
    CloseBoth(m, s);
    errno = ENOSPC;
    return -1;
  }
  if (settings != nullptr && tcsetattr(s, TCSANOW, settings) < 0) {
    perror("tcsetattr(TCSANOW)");
    CloseBoth(m, s);
    return -1;
  }
  if (window != nullptr && ioctl(s, TIOCSWINSZ, window) < 0) {
    perror("ioctl(TIOCSWINSZ)");
    CloseBoth(m, s);
    return -1;
  }
  *master = m;
  *slave = s;
  return 0;
}

int pty_make_controlling_tty(int* slave, const char* name) {
  if (slave == nullptr || *slave < 0 || name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (int old = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); old >= 0) {
    ioctl(old, TIOCNOTTY, nullptr);
    close(old);
  }
  if (setsid() < 0) perror("setsid");
  if (ioctl(*slave, TIOCSCTTY, nullptr) < 0) {
    perror("ioctl(TIOSCTTY)");
    return -1;
  }
  // Hang up whoever else still holds the terminal, without hanging up
  // ourselves.
  SignalHandlerFn previous = SetSignalHandler(SIGHUP, SIG_IGN);
  vhangup();
  SetSignalHandler(SIGHUP, previous);
  // The old descriptor is dead after the hang-up: a program left on it could
  // neither read nor write its terminal.
  const int fresh = open(name, O_RDWR | O_CLOEXEC);
  if (fresh < 0) {
    perror("open(slave)");
    return -1;
  }
  close(*slave);
  *slave = fresh;
  const int check = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (check < 0) {
    perror("open(/dev/tty)");
    return -1;
  }
  close(check);
  return 0;
}

pid_t ForkOnPty(int* master, char* name, size_t size, const termios* settings,
                const winsize* window) {
  int slave = -1;
  if (pty_open(master, &slave, name, size, settings, window) < 0) {
    perror("pty_open");
    return -1;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    ResetPtySlave(name);
    CloseBoth(*master, slave);
    *master = -1;
    return -1;
  }
  if (pid > 0) {
    close(slave);
    return pid;
  }
  if (pty_make_controlling_tty(&slave, name) < 0) {
    perror("pty_make_controlling_tty");
    _exit(1);
  }
  if (!MakeStream(slave, 0, "dup2(stdin)") || !MakeStream(slave, 1, "dup2(stdout)") ||
      !MakeStream(slave, 2, "dup2(stderr)"))
    _exit(1);
  // A slave that already was one of the streams kept its close-on-exec flag.
  for (int stream = 0; stream <= 2; ++stream) fcntl(stream, F_SETFD, 0);
  if (slave > 2) close(slave);
  close(*master);
  return 0;
}

int RunOnPty(const char* path, const std::vector<std::string>& argv, pid_t* pid_out) {
  // Everything the child needs is built before the fork.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string program = path ? path : "";

  SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
  int master = -1;
  char name[4096];
  const pid_t pid = ForkOnPty(&master, name, sizeof name, nullptr, nullptr);
  if (pid < 0) {
    perror("fork");
    SetSignalHandler(SIGCHLD, previous);
    return -1;
  }
  if (pid == 0) {
    CloseOtherDescriptors();
    execvp(program.c_str(), args.data());
    fprintf(stderr, "execv(%s): %s\n", program.c_str(), strerror(errno));
    _exit(1);
  }
  AddChild(pid, program.c_str());
  if (pid_out != nullptr) *pid_out = pid;
  SetSignalHandler(SIGCHLD, previous);
  return master;
}

int SetPtyWindowSize(int fd, int rows, int columns, int x_pixels, int y_pixels) {
  if (rows < 0 || columns < 0 || x_pixels < 0 || y_pixels < 0 || rows > USHRT_MAX ||
      columns > USHRT_MAX || x_pixels > USHRT_MAX || y_pixels > USHRT_MAX) {
    errno = EINVAL;
    return -1;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_xpixel = static_cast<unsigned short>(x_pixels);
  size.ws_ypixel = static_cast<unsigned short>(y_pixels);
  return ioctl(fd, TIOCSWINSZ, &size);
}

int ReadTtyGroupId() {
  const group* tty = getgrnam("tty");
  if (tty == nullptr || tty->gr_gid > static_cast<gid_t>(INT_MAX)) return -1;
  return static_cast<int>(tty->gr_gid);
}

int ReadUserGroupId(uid_t uid) {
  const passwd* user = getpwuid(uid);
  if (user == nullptr || user->pw_gid > static_cast<gid_t>(INT_MAX)) return -1;
  return static_cast<int>(user->pw_gid);
}

int SetPtySlaveOwner(const char* name, uid_t uid) {
  struct stat st {};
  if (name == nullptr || stat(name, &st) < 0) return -1;
  int group = ReadTtyGroupId();
  if (group < 0) group = ReadUserGroupId(uid);
  if (group < 0) {
    errno = ENOENT;
    return -1;
  }
  const gid_t gid = static_cast<gid_t>(group);
  if (st.st_uid != uid || st.st_gid != gid) {
    if (chown(name, uid, gid) < 0 && !(errno == EROFS && st.st_uid == uid)) return -1;
  }
  if ((st.st_mode & 0777) != kSlaveMode) {
    if (chmod(name, kSlaveMode) < 0 && !(errno == EROFS && (st.st_mode & 0044) == 0)) return -1;
  }
  return 0;
}

int ResetPtySlave(const char* name) {
  if (name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // The mode is tightened even when the owner cannot be changed.
  const int owner = chown(name, 0, 0);
  const int saved = errno;
  if (chmod(name, 0600) < 0) return -1;
  if (owner < 0) errno = saved;
  return owner < 0 ? -1 : 0;
}

}  // namespace lumivex
