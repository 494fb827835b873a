#include "runtime/print_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumivex {

int cupsCopyData(cups_file_t* input, cups_file_t* output) {
  char buffer[8192];
  long long total = 0;
  int read_error = 0;
  for (;;) {
    errno = 0;
    const ssize_t got = cupsFileRead(input, buffer, sizeof buffer);
    read_error = errno;
    if (got <= 0) break;
    const ssize_t written = cupsFileWrite(output, buffer, static_cast<size_t>(got));
    if (written != got) {
      // Only what reached the output counts.
      fprintf(stderr, "%d: cupsCopyData / write: %s - copied %lld bytes\n",
              static_cast<int>(getpid()), strerror(errno), total);
      cupsFileFlush(output);
      return 1;
    }
    total += written;
  }
  // libcups answers the first read of an empty file with -1 before it sets
  // its end flag; a read that failed sets errno.
  if (read_error == 0) {
    cupsFileFlush(output);
    return 0;
  }
  fprintf(stderr, "%d: cupsCopyData / read after %lld bytes: Error\n", static_cast<int>(getpid()),
          total);
  cupsFileFlush(output);
  return 1;
}

int SerialSettingsFromTermios(const termios& settings, int* speed, int* data_bits, int* parity,
                              int* flow_control) {
  int baud = 0;
  switch (cfgetospeed(&settings)) {
    case B1200:
      baud = 1200;
      break;
    case B2400:
      baud = 2400;
      break;
    case B4800:
      baud = 4800;
      break;
    case B9600:
      baud = 9600;
      break;
    case B19200:
      baud = 19200;
      break;
    case B38400:
      baud = 38400;
      break;
    case B57600:
      baud = 57600;
      break;
    case B115200:
      baud = 115200;
      break;
    default:
      return 0;
  }
  if (speed) *speed = baud;
  if (data_bits) *data_bits = (settings.c_cflag & CSIZE) == CS8 ? 8 : 7;
  if (parity) *parity = !(settings.c_cflag & PARENB) ? 0 : (settings.c_cflag & PARODD) ? 1 : 2;
  if (flow_control) {
    if (settings.c_cflag & CRTSCTS)
      *flow_control = 1;
    else if (settings.c_iflag & (IXON | IXOFF | IXANY))
      *flow_control = 2;
    else
      *flow_control = 0;
  }
  return 1;
}

int GetSerialSettings(const char* device, int* speed, int* data_bits, int* parity,
                      int* flow_control) {
  const int fd = device ? open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK) : -1;
  if (fd < 0) {
    if (!device) errno = EINVAL;
    perror("open");
    return 0;
  }
  termios settings{};
  const int ok = tcgetattr(fd, &settings) == 0 &&
                 SerialSettingsFromTermios(settings, speed, data_bits, parity, flow_control);
  close(fd);
  return ok;
}

int ReturnOne() { return 1; }

}  // namespace lumivex
