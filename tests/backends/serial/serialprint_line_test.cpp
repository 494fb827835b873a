// The line as serialprint sets it: what it asks the port for (seen through
// strace, since a pty keeps only speed and flow control) and what the pty
// shows while the job runs, and the port's own settings afterwards.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "harness/pty.h"
#include "harness/sandbox.h"
#include "serialprint_rig.h"

namespace {

using serial_rig::PortReader;
using serial_rig::PortTrace;

struct LineCase {
  const char* baud;
  speed_t speed;  // expected on the line
  const char* speed_flag;
  const char* bits;
  const char* parity;
  const char* flow;
  const char* size;  // expected CSIZE flag
  bool parenb, parodd, ixon, crtscts;
};

// The port as the test leaves it before each run: cooked, 4800 baud, some
// flags the program must keep.
termios CookedPort(harness::PtyPair& pty) {
  termios t = pty.Settings();
  t.c_iflag = ICRNL | IXANY | IMAXBEL;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
  cfsetispeed(&t, B4800);
  cfsetospeed(&t, B4800);
  EXPECT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);
  return pty.Settings();
}

void ExpectSameSettings(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

TEST(SerialprintLine, EachSpeedDataBitsParityAndFlowControlAsAskedAndThePortRestored) {
  REQUIRE_SANDBOX();
  const LineCase cases[] = {
      {"1200", B1200, "B1200", "7", "none", "none", "CS7", false, false, false, false},
      {"2400", B2400, "B2400", "8", "odd", "soft", "CS8", true, true, true, false},
      {"4800", B4800, "B4800", "7", nullptr, "hard", "CS7", true, false, false, true},
      {"9600", B9600, "B9600", "8", "EVEN", "dtrdsr", "CS8", true, false, false, false},
      {"19200", B19200, "B19200", "7", "ODD", "SOFT", "CS7", true, true, true, false},
      {"38400", B38400, "B38400", "8", "None", "Hard", "CS8", false, false, false, true},
      {"57600", B57600, "B57600", nullptr, "odd", "none", "CS8", true, true, false, false},
      {"115200", B115200, "B115200", "8", nullptr, "xonxoff", "CS8", false, false, false, false},
      {nullptr, B4800, "B4800", "7", "even", "soft", "CS7", true, false, true, false},
      {"300", B4800, "B4800", nullptr, nullptr, nullptr, "CS8", false, false, false, false},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(c.baud ? c.baud : "no speed") + " " + (c.bits ? c.bits : "-") + " " +
                 (c.parity ? c.parity : "-") + " " + (c.flow ? c.flow : "-"));
    harness::PtyPair pty;
    termios before = CookedPort(pty);
    serial_rig::Setup setup;
    std::map<std::string, std::string> attributes{{"serial_device", pty.slave_path()}};
    if (c.baud) attributes["serial_baud"] = c.baud;
    if (c.bits) attributes["serial_bits"] = c.bits;
    if (c.parity) attributes["serial_parity"] = c.parity;
    if (c.flow) attributes["serial_flow"] = c.flow;
    setup.printers.push_back({"serial", attributes});
    serial_rig::World world(setup);

    PortReader port(pty.master());
    serial_rig::Serialprint program({.args = {"-Pserial"}, .strace = true});
    // The client library fills its 4 KB buffer from a pipe before handing
    // anything out, so give it more than that.
    std::string first = serial_rig::EveryByteValue(10000);
    program.Write(first);
    ASSERT_TRUE(port.WaitFor(4096));
    // The job is under way: the pty shows what it keeps of the line.
    termios during = pty.Settings();
    EXPECT_EQ(cfgetospeed(&during), c.speed);
    EXPECT_EQ(cfgetispeed(&during), c.speed);
    EXPECT_EQ(during.c_lflag & (ISIG | ICANON | ECHO), 0u);
    EXPECT_EQ(during.c_lflag & (ECHOE | IEXTEN), ECHOE | IEXTEN);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ((during.c_iflag & IXON) != 0, c.ixon);
    EXPECT_EQ((during.c_iflag & IXOFF) != 0, c.ixon);
    EXPECT_EQ((during.c_cflag & CRTSCTS) != 0, c.crtscts);
    EXPECT_NE(during.c_iflag & IXANY, 0u);

    std::string rest = serial_rig::EveryByteValue(3000);
    program.Write(rest);
    serial_rig::Result result = program.Wait();
    EXPECT_TRUE(port.Finish() == first + rest);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, c.baud && c.speed == B4800 && std::string(c.baud) != "4800"
                              ? "WARNING: Unsupported baud rate " + std::string(c.baud) + "!\n"
                              : "");

    // What was asked for: the line, then the old settings once drained.
    PortTrace trace = serial_rig::ParseTrace(result.trace, pty.slave_path());
    // Close-on-exec: no program started later holds the printer's line.
    EXPECT_EQ(trace.open_flags, "O_WRONLY|O_EXCL|O_NOCTTY|O_NONBLOCK|O_CLOEXEC");
    ASSERT_EQ(trace.sets.size(), 2u);
    const PortTrace::Settings& line = trace.sets[0];
    EXPECT_EQ(line.request, "TCSETS");
    EXPECT_TRUE(line.Has("c_cflag", c.speed_flag)) << line.fields.at("c_cflag");
    EXPECT_TRUE(line.Has("c_cflag", c.size)) << line.fields.at("c_cflag");
    EXPECT_EQ(line.Has("c_cflag", "PARENB"), c.parenb) << line.fields.at("c_cflag");
    EXPECT_EQ(line.Has("c_cflag", "PARODD"), c.parodd) << line.fields.at("c_cflag");
    EXPECT_EQ(line.Has("c_cflag", "CRTSCTS"), c.crtscts) << line.fields.at("c_cflag");
    EXPECT_EQ(line.Has("c_iflag", "IXON"), c.ixon) << line.fields.at("c_iflag");
    EXPECT_EQ(line.Has("c_iflag", "IXOFF"), c.ixon) << line.fields.at("c_iflag");
    EXPECT_TRUE(line.Has("c_iflag", "IXANY"));
    EXPECT_FALSE(line.Has("c_oflag", "OPOST"));
    EXPECT_TRUE(line.Has("c_oflag", "ONLCR"));
    for (const char* flag : {"ISIG", "ICANON", "ECHO"}) EXPECT_FALSE(line.Has("c_lflag", flag));
    EXPECT_TRUE(line.Has("c_lflag", "IEXTEN"));
    EXPECT_EQ(result.trace.find("TIOCMGET") != std::string::npos,
              c.flow && std::string(c.flow) == "dtrdsr");

    const PortTrace::Settings& restore = trace.sets[1];
    EXPECT_EQ(restore.request, "TCSETSW");
    EXPECT_TRUE(restore.Has("c_cflag", "B4800"));
    EXPECT_TRUE(restore.Has("c_lflag", "ICANON"));
    EXPECT_TRUE(restore.Has("c_oflag", "OPOST"));
    ExpectSameSettings(pty.Settings(), before);
  }
}

}  // namespace
