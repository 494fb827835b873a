#include "backends/serial/serial_line.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivex {
namespace {

// A port with most flags raised, so that what must stay can be seen to stay.
termios BusyPort() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS6 | CREAD | CLOCAL | HUPCL | PARENB | PARODD | CRTSCTS;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
  cfsetispeed(&t, B4800);
  cfsetospeed(&t, B4800);
  return t;
}

termios QuietPort() {
  termios t{};
  t.c_cflag = CS8 | CREAD;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return t;
}

TEST(SerialLine, EverySpeedOfTheTableSetsBothDirectionsAndItsBlockSize) {
  const struct {
    const char* text;
    speed_t speed;
    size_t block;
  } cases[] = {
      {"1200", B1200, 12},    {"2400", B2400, 24},       {"4800", B4800, 48},
      {"9600", B9600, 96},    {"19200", B19200, 192},    {"38400", B38400, 384},
      {"57600", B57600, 576}, {"115200", B115200, 1152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SerialLine line = ComputeSerialLine(QuietPort(), {.baud = c.text});
    EXPECT_EQ(cfgetospeed(&line.settings), c.speed);
    EXPECT_EQ(cfgetispeed(&line.settings), c.speed);
    EXPECT_EQ(line.block_size, c.block);
    EXPECT_FALSE(line.unsupported_baud);
  }
}

TEST(SerialLine, BlockSizeFollowsTheSpeedWithinOneAnd8192) {
  const struct {
    const char* text;
    size_t block;
    bool unsupported;
  } cases[] = {
      {nullptr, 96, false},
      {"", 96, false},
      {" \t", 96, false},
      {"300", 3, true},
      {"19200 baud", 192, false},
      {"1000000", 8192, true},
      {"819200", 8192, true},
      {"819299", 8192, true},
      {"819300", 8192, true},
      {"99999999999999999999", 8192, true},
      // Below 100 a job must still go out, a byte per read.
      {"50", 1, true},
      {"0", 1, true},
      {"fast", 1, true},
      {"-50", 1, true},
      {"-500", 8192, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    SerialLine line = ComputeSerialLine(QuietPort(), {.baud = c.text});
    EXPECT_EQ(line.block_size, c.block);
    EXPECT_EQ(SerialBlockSize(c.text), c.block);
    EXPECT_EQ(line.unsupported_baud, c.unsupported);
    // A speed outside the table leaves the port's own.
    if (c.unsupported || c.block == 96) {
      EXPECT_EQ(cfgetospeed(&line.settings), B9600);
    }
  }
}

TEST(SerialLine, OutputIsRawAndUnnamedFlagsKeepTheirValues) {
  termios before = BusyPort();
  SerialLine line = ComputeSerialLine(before, {});
  const termios& t = line.settings;
  EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO), 0u);
  EXPECT_EQ(t.c_lflag & (ECHOE | IEXTEN), ECHOE | IEXTEN);
  EXPECT_EQ(t.c_oflag, static_cast<tcflag_t>(ONLCR));
  EXPECT_EQ(t.c_iflag, before.c_iflag);
  EXPECT_EQ(t.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&t), B4800);
  EXPECT_EQ(line.block_size, 96u);
  EXPECT_FALSE(line.wait_for_dsr);
}

TEST(SerialLine, DataBitsThenParity) {
  const struct {
    const char* bits;
    const char* parity;
    tcflag_t size;
    bool parenb;
    bool parodd;
  } cases[] = {
      // Start: CS6 with odd parity.
      {nullptr, nullptr, CS6, true, true}, {"7", nullptr, CS7, true, false},
      {"8", nullptr, CS8, false, true},  // PARODD is left as it was
      {"9", nullptr, CS6, true, true},     {"7", "none", CS7, false, false},
      {"7", "ODD", CS7, true, true},       {"8", "odd", CS8, true, true},
      {"8", "Even", CS8, true, false},     {"8", "NONE", CS8, false, true},
      {nullptr, "even", CS6, true, false}, {"7", "mark", CS7, true, false},
      {" ", " ", CS6, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bits ? c.bits : "-") + "/" + (c.parity ? c.parity : "-"));
    SerialLine line = ComputeSerialLine(BusyPort(), {.bits = c.bits, .parity = c.parity});
    const termios& t = line.settings;
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parenb);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | HUPCL | CRTSCTS), CREAD | CLOCAL | HUPCL | CRTSCTS);
  }
}

TEST(SerialLine, FlowControlFromEitherStartingPoint) {
  const struct {
    const char* flow;
    bool soft;
    bool hard;
    bool dsr;
  } cases[] = {
      {"none", false, false, false},  {"soft", true, false, false}, {"SOFT", true, false, false},
      {"hard", false, true, false},   {"Hard", false, true, false}, {"dtrdsr", false, false, true},
      {"DTRDSR", false, false, true},
  };
  for (termios start : {BusyPort(), QuietPort()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.flow);
      SerialLine line = ComputeSerialLine(start, {.flow = c.flow});
      const termios& t = line.settings;
      EXPECT_EQ((t.c_iflag & IXON) != 0, c.soft);
      EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.soft);
      EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.hard);
      EXPECT_EQ(line.wait_for_dsr, c.dsr);
      EXPECT_EQ(t.c_iflag & IXANY, start.c_iflag & IXANY);
    }
  }
}

TEST(SerialLine, UnknownFlowChangesNothing) {
  for (const char* flow : {"xonxoff", "", "  ", "soft "}) {
    SCOPED_TRACE(flow);
    termios start = BusyPort();
    SerialLine line = ComputeSerialLine(start, {.flow = flow});
    EXPECT_EQ(line.settings.c_iflag, start.c_iflag);
    EXPECT_EQ(line.settings.c_cflag, start.c_cflag);
    EXPECT_FALSE(line.wait_for_dsr);
  }
}

}  // namespace
}  // namespace lumivex
