// Demonstration: prints a sample job through serialprint to a pseudo-
// terminal standing in for a serial printer, and shows the line settings and
// the bytes that arrive. Run it as root inside `unshare -m --propagation
// private` (scripts/setup-and-demo does): it mounts its own /tmp, an overlay
// over /etc and its own /dev, so nothing of the machine is touched.
//
//   demo-serialprint /path/to/serialprint
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo-sandbox.h"

namespace {

using demo::Die;

int SyslogSocket() {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, "/dev/log");
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    Die("bind /dev/log");
  return fd;
}

const char* SpeedName(speed_t speed) {
  switch (speed) {
    case B1200:
      return "1200";
    case B2400:
      return "2400";
    case B4800:
      return "4800";
    case B9600:
      return "9600";
    case B19200:
      return "19200";
    case B38400:
      return "38400";
    case B57600:
      return "57600";
    case B115200:
      return "115200";
    default:
      return "other";
  }
}

std::string Describe(const termios& t) {
  std::ostringstream out;
  out << "speed " << SpeedName(cfgetospeed(&t)) << ", " << ((t.c_cflag & CSIZE) == CS7 ? "7" : "8")
      << " data bits, parity "
      << (!(t.c_cflag & PARENB)  ? "none"
          : (t.c_cflag & PARODD) ? "odd"
                                 : "even")
      << ", flow control" << ((t.c_iflag & IXON) ? " IXON" : "")
      << ((t.c_iflag & IXOFF) ? " IXOFF" : "") << ((t.c_cflag & CRTSCTS) ? " CRTSCTS" : "")
      << (!(t.c_iflag & (IXON | IXOFF)) && !(t.c_cflag & CRTSCTS) ? " none" : "") << ", output "
      << ((t.c_oflag & OPOST) ? "processed (OPOST)" : "raw") << ", "
      << ((t.c_lflag & ICANON) ? "canonical" : "non-canonical")
      << ((t.c_lflag & ECHO) ? " with echo" : "");
  return out.str();
}

std::string Hex(const std::string& data, size_t count) {
  std::ostringstream out;
  char byte[4];
  for (size_t i = 0; i < count && i < data.size(); ++i) {
    snprintf(byte, sizeof(byte), "%02x", static_cast<unsigned char>(data[i]));
    if (i && i % 16 == 0) out << "\n                ";
    out << byte << " ";
  }
  return out.str();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SERIALPRINT\n", argv[0]);
    return 2;
  }
  std::string serialprint = argv[1];
  demo::EnterSandbox({demo::BuildTreeOf(serialprint)});
  demo::RequireRunnable(serialprint);
  int syslog_fd = SyslogSocket();

  int master = -1, slave = -1;
  char slave_name[256];
  if (openpty(&master, &slave, slave_name, nullptr, nullptr) != 0) Die("openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios before{};
  tcgetattr(slave, &before);
  cfsetispeed(&before, B9600);
  cfsetospeed(&before, B9600);
  tcsetattr(slave, TCSANOW, &before);
  tcgetattr(slave, &before);

  std::string config = demo::WriteSerialPrinter(
      "demo", slave_name,
      " serial_baud=\"19200\"\n           serial_bits=\"7\" serial_parity=\"even\" "
      "serial_flow=\"soft\"");

  std::string job = "Hello from Lumivex: a sample job on the serial line.\r\n";
  for (int round = 0; job.size() < 65536; ++round)
    for (int value = 0; value < 256; ++value) job += static_cast<char>(value);
  demo::WriteFile("/tmp/job", job);

  printf("== Printer configuration (/etc/tessarinprinter.cfg)\n%s\n", config.c_str());
  printf("== The \"printer\": pseudo-terminal %s\n", slave_name);
  printf("   its own settings:  %s\n\n", Describe(before).c_str());

  bool have_strace = access("/usr/bin/strace", X_OK) == 0;
  pid_t child = fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    int in = open("/tmp/job", O_RDONLY);
    dup2(in, 0);
    // A sanitizer build cannot check for leaks under strace.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
    std::vector<std::string> args;
    if (have_strace)
      args = {"/usr/bin/strace", "-qq", "-v", "-e", "trace=ioctl", "-o", "/tmp/trace"};
    for (const char* a : {serialprint.c_str(), "-Pdemo", "-Jdemo-job", "-nroot"}) args.push_back(a);
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    fprintf(stderr, "Cannot run %s: %s\n", pointers[0], strerror(errno));
    _exit(127);
  }

  // Nobody reads the line yet, so serialprint soon waits in a write: the
  // pty then shows the line as it is set for the job.
  usleep(500000);
  termios during{};
  tcgetattr(slave, &during);
  printf("== While the job is printing (%s -Pdemo -Jdemo-job -nroot < job)\n", serialprint.c_str());
  printf("   the line:          %s\n", Describe(during).c_str());
  printf("   (a pty always keeps 8 data bits and no parity; what was asked for is below)\n\n");

  std::string received;
  char buffer[65536];
  int status = 0;
  bool exited = false;
  // A serialprint that never ends must not hang the demonstration.
  for (int quiet = 0, polls = 0; quiet < 10; ++polls) {
    if (!exited && polls == 1200) {
      fprintf(stderr, "serialprint did not end within a minute; stopping it\n");
      kill(child, SIGKILL);
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master, buffer, sizeof(buffer));
      if (n > 0) {
        received.append(buffer, static_cast<size_t>(n));
        quiet = 0;
        continue;
      }
    }
    if (!exited && waitpid(child, &status, WNOHANG) == child) exited = true;
    if (exited) ++quiet;
  }
  termios after{};
  tcgetattr(slave, &after);

  printf("== Bytes received by the printer: %zu of %zu sent; %s\n", received.size(), job.size(),
         received == job ? "every byte unchanged" : "DIFFERENT FROM THE JOB");
  printf("   first bytes: %s\n", Hex(received, 80).c_str());
  printf("   as text:     %s\n", received.substr(0, received.find('\r')).c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    printf("== serialprint could not be started (exit status 127); see the message above\n");
  else if (WIFSIGNALED(status))
    printf("== serialprint was ended by signal %d\n", WTERMSIG(status));
  else
    printf("== serialprint exit status: %d%s\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
           WIFEXITED(status) && WEXITSTATUS(status) != 0
               ? " (it failed; its reasons are in the syslog below)"
               : "");
  printf("== The port afterwards:  %s (%s)\n\n", Describe(after).c_str(),
         memcmp(&after, &before, sizeof(termios)) == 0 ? "its own settings restored" : "CHANGED");

  if (have_strace) {
    printf("== Line settings serialprint asked for (strace):\n");
    std::ifstream trace("/tmp/trace");
    std::string line;
    while (std::getline(trace, line)) {
      if (line.find("TCSETS") == std::string::npos) continue;
      size_t c = line.find("c_cflag=");
      size_t i = line.find("c_iflag=");
      std::string request =
          line.find("TCSETSW") != std::string::npos ? "restore (TCSETSW)" : "set (TCSETS)";
      printf("   %-18s %s\n   %-18s %s\n", request.c_str(),
             line.substr(c, line.find(',', c) - c).c_str(), "",
             line.substr(i, line.find(',', i) - i).c_str());
    }
    printf("\n");
  }

  printf("== Syslog (ident Lumivex):");
  int messages = 0;
  for (;;) {
    pollfd p{syslog_fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) break;
    ssize_t n = recv(syslog_fd, buffer, sizeof(buffer) - 1, 0);
    if (n <= 0) break;
    buffer[n] = '\0';
    printf("\n   %s", buffer);
    ++messages;
  }
  printf("%s\n", messages ? "" : " nothing (no errors)");
  return received == job && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
