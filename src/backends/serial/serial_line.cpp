#include "backends/serial/serial_line.h"

#include <strings.h>

#include <cstdlib>

#include "runtime/text.h"

namespace lumivex {

namespace {

struct SpeedEntry {
  long baud;
  speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

bool Is(const char* text, const char* word) { return strcasecmp(text, word) == 0; }

void ApplyBits(termios& line, long bits) {
  if (bits == 7) {
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB;
    line.c_cflag &= ~PARODD;
  } else if (bits == 8) {
    line.c_cflag = (line.c_cflag & ~(CSIZE | PARENB)) | CS8;
  }
}

void ApplyParity(termios& line, const char* parity) {
  if (Is(parity, "even")) {
    line.c_cflag = (line.c_cflag | PARENB) & ~PARODD;
  } else if (Is(parity, "odd")) {
    line.c_cflag |= PARENB | PARODD;
  } else if (Is(parity, "none")) {
    line.c_cflag &= ~PARENB;
  }
}

void ApplyFlow(termios& line, const char* flow, bool* wait_for_dsr) {
  bool soft;
  bool hard;
  if (Is(flow, "none")) {
    soft = hard = false;
  } else if (Is(flow, "soft")) {
    soft = true;
    hard = false;
  } else if (Is(flow, "hard")) {
    soft = false;
    hard = true;
  } else if (Is(flow, "dtrdsr")) {
    soft = hard = false;
    *wait_for_dsr = true;
  } else {
    return;
  }
  if (soft)
    line.c_iflag |= IXON | IXOFF;
  else
    line.c_iflag &= ~(IXON | IXOFF);
  if (hard)
    line.c_cflag |= CRTSCTS;
  else
    line.c_cflag &= ~CRTSCTS;
}

}  // namespace

size_t SerialBlockSize(const char* baud) {
  if (!IsNotBlank(baud)) return kSerialDefaultBlock;
  long hundredth = strtol(baud, nullptr, 10) / 100;
  // A negative speed reads as a huge unsigned size and so gets the largest
  // block; a speed below 100 still sends a byte per read.
  if (hundredth < 0 || static_cast<unsigned long>(hundredth) > kSerialBufferSize)
    return kSerialBufferSize;
  if (hundredth == 0) return 1;
  return static_cast<size_t>(hundredth);
}

speed_t SerialSpeed(long baud) {
  for (const SpeedEntry& entry : kSpeeds)
    if (entry.baud == baud) return entry.speed;
  return B0;
}

SerialLine ComputeSerialLine(const termios& current, const SerialAttributes& attributes) {
  SerialLine line;
  line.settings = current;
  termios& t = line.settings;
  t.c_lflag &= ~(ISIG | ICANON | ECHO);
  t.c_oflag &= ~OPOST;

  line.block_size = SerialBlockSize(attributes.baud);
  if (IsNotBlank(attributes.baud)) {
    speed_t speed = SerialSpeed(strtol(attributes.baud, nullptr, 10));
    if (speed == B0) {
      line.unsupported_baud = true;
    } else {
      cfsetispeed(&t, speed);
      cfsetospeed(&t, speed);
    }
  }
  if (IsNotBlank(attributes.bits)) ApplyBits(t, strtol(attributes.bits, nullptr, 10));
  if (IsNotBlank(attributes.parity)) ApplyParity(t, attributes.parity);
  if (IsNotBlank(attributes.flow)) ApplyFlow(t, attributes.flow, &line.wait_for_dsr);
  return line;
}

}  // namespace lumivex
