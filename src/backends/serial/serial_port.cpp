#include "backends/serial/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "runtime/messages.h"
#include "runtime/signals.h"

namespace lumivex {

int OpenSerialDevice(const char* path) {
  if (!path) {
    Message("ERROR: Unable to open serial port device file %s", "");
    return -1;
  }
  for (;;) {
    int fd = open(path, O_WRONLY | O_EXCL | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // O_EXCL keeps nobody off a terminal: another run on the port holds
      // this lock for its whole run, root's included. A file that takes no
      // lock is used as before.
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return fd;
      close(fd);
      errno = EBUSY;
    }
    if (errno == EINTR) continue;
    if (errno != EBUSY) {
      Message("ERROR: Unable to open serial port device file %s", path);
      return -1;
    }
    Message("INFO: Serial port busy; will retry in 30 seconds...\n");
    sleep(kSerialBusyRetrySeconds);
  }
}

int ReadModemLines(int fd, int* lines) { return ioctl(fd, TIOCMGET, lines); }

void WaitForDsr(int fd, ModemLinesReader reader) {
  int lines = 0;
  while (reader(fd, &lines) == 0 && !(lines & TIOCM_DSR)) sleep(1);
}

size_t SetUpSerialPort(SerialPort* port, const SerialAttributes& attributes,
                       ModemLinesReader reader) {
  termios current{};
  port->saved_valid = tcgetattr(port->fd.get(), &port->saved) == 0;
  if (port->saved_valid)
    current = port->saved;
  else
    perror("tcgetattr");

  SerialLine line = ComputeSerialLine(current, attributes);
  if (line.unsupported_baud)
    fprintf(stderr, "WARNING: Unsupported baud rate %s!\n", attributes.baud);
  // Settings computed from nothing would scramble the line: leave it alone.
  if (port->saved_valid) tcsetattr(port->fd.get(), TCSANOW, &line.settings);
  fcntl(port->fd.get(), F_SETFL, 0);

  if (line.wait_for_dsr) WaitForDsr(port->fd.get(), reader);
  SetSignalHandler(SIGTERM, SIG_IGN);
  return line.block_size;
}

void RestoreSerialPort(SerialPort* port) {
  if (!port->fd) return;
  if (port->saved_valid) tcsetattr(port->fd.get(), TCSADRAIN, &port->saved);
  port->fd.reset();
}

}  // namespace lumivex
