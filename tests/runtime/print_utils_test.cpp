// Stream copies between libcups files, and serial line settings read from a
// pseudo-terminal standing in for the port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/handles.h"
#include "runtime/print_utils.h"

namespace {

using lumivex::CupsFile;

std::string Bytes(size_t n) {
  std::string data(n, '\0');
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  return data;
}

TEST(CupsCopyData, CopiesEverythingAndLeavesBothOpen) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("copy");
  for (size_t size : {size_t{0}, size_t{1}, size_t{8192}, size_t{20001}}) {
    SCOPED_TRACE(size);
    harness::WriteFile(dir + "/in", Bytes(size));
    CupsFile in(cupsFileOpen((dir + "/in").c_str(), "r"));
    CupsFile out(cupsFileOpen((dir + "/out").c_str(), "w"));
    ASSERT_TRUE(in && out);
    EXPECT_EQ(lumivex::cupsCopyData(in.get(), out.get()), 0);
    // Flushed, though still open.
    EXPECT_EQ(harness::ReadFile(dir + "/out"), Bytes(size));
    EXPECT_EQ(cupsFileWrite(out.get(), "x", 1), 1);
  }
}

// Copies 20000 bytes into a file that may grow to only 10000 and gives the
// result and what went to standard error.
TEST(CupsCopyData, WriteErrorCountsOnlyTheBytesWritten) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("copy");
  harness::WriteFile(dir + "/in", Bytes(20000));
  const int status = harness::RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10000, 10000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    CupsFile in(cupsFileOpen((dir + "/in").c_str(), "r"));
    CupsFile out(cupsFileOpen((dir + "/out").c_str(), "w"));
    return lumivex::cupsCopyData(in.get(), out.get());
  });
  EXPECT_EQ(status, 1);
  const std::string written = std::to_string(harness::ReadFile(dir + "/out").size());
  const std::string err = harness::ReadFile(dir + "/err");
  EXPECT_NE(err.find(": cupsCopyData / write: File too large - copied "), std::string::npos) << err;
  // The bytes that reached the file, never the bytes read.
  EXPECT_NE(err.find("- copied 8192 bytes\n"), std::string::npos)
      << err << " (file has " << written << ")";
}

TEST(CupsCopyData, ReadErrorIsReported) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("copy");
  const int status = harness::RunInChild([&] {
    const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    CupsFile in(cupsFileOpenFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY), "r"));
    CupsFile out(cupsFileOpen((dir + "/out").c_str(), "w"));
    return lumivex::cupsCopyData(in.get(), out.get());
  });
  EXPECT_EQ(status, 1);
  EXPECT_NE(harness::ReadFile(dir + "/err").find(": cupsCopyData / read after 0 bytes: Error\n"),
            std::string::npos);
}

struct SerialCase {
  const char* name;
  speed_t speed;
  tcflag_t cflag;
  tcflag_t iflag;
  int result, baud, bits, parity, flow;
};

termios SettingsOf(const SerialCase& c) {
  termios t{};
  cfmakeraw(&t);
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CRTSCTS)) | c.cflag;
  t.c_iflag = (t.c_iflag & ~(IXON | IXOFF | IXANY)) | c.iflag;
  cfsetispeed(&t, c.speed);
  cfsetospeed(&t, c.speed);
  return t;
}

// Reads the codes through `read` and compares them with the case's; nothing
// is stored when the result is 0.
void ExpectCodes(const SerialCase& c, const std::function<int(int*, int*, int*, int*)>& read) {
  int baud = -1, bits = -1, parity = -1, flow = -1;
  EXPECT_EQ(read(&baud, &bits, &parity, &flow), c.result);
  EXPECT_EQ(baud, c.baud);
  EXPECT_EQ(bits, c.bits);
  EXPECT_EQ(parity, c.parity);
  EXPECT_EQ(flow, c.flow);
}

TEST(SerialSettings, CodesFromTerminalSettings) {
  const SerialCase cases[] = {
      {"9600 7E1 XON", B9600, CS7 | PARENB, IXON, 1, 9600, 7, 2, 2},
      {"1200 7O1", B1200, CS7 | PARENB | PARODD, 0, 1, 1200, 7, 1, 0},
      {"115200 8N1 RTS/CTS", B115200, CS8 | CRTSCTS, IXON, 1, 115200, 8, 0, 1},
      {"57600 IXANY", B57600, CS8, IXANY, 1, 57600, 8, 0, 2},
      {"300 is not a code", B300, CS8, 0, 0, -1, -1, -1, -1},
      {"230400 is not a code", B230400, CS8, 0, 0, -1, -1, -1, -1},
  };
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCodes(c, [&](int* baud, int* bits, int* parity, int* flow) {
      return lumivex::SerialSettingsFromTermios(SettingsOf(c), baud, bits, parity, flow);
    });
  }
}

// A pty keeps speed and flow control (it forces CS8 and clears PARENB).
TEST(SerialSettings, ReadFromAPseudoTerminal) {
  REQUIRE_SANDBOX();
  const SerialCase cases[] = {
      {"19200 RTS/CTS", B19200, CS8 | CRTSCTS, 0, 1, 19200, 8, 0, 1},
      {"9600 XON", B9600, CS7 | PARENB, IXON, 1, 9600, 8, 0, 2},
      {"2400 none", B2400, CS8, 0, 1, 2400, 8, 0, 0},
      {"300 refused", B300, CS8, 0, 0, -1, -1, -1, -1},
  };
  harness::PtyPair pty;
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.name);
    const termios t = SettingsOf(c);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);
    ExpectCodes(c, [&](int* baud, int* bits, int* parity, int* flow) {
      return lumivex::GetSerialSettings(pty.slave_path().c_str(), baud, bits, parity, flow);
    });
  }
}

TEST(SerialSettings, MissingOrNonTerminalDevice) {
  REQUIRE_SANDBOX();
  int baud = -1;
  EXPECT_EQ(lumivex::GetSerialSettings("/nonexistent/ttyX", &baud, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lumivex::GetSerialSettings("/dev/null", &baud, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lumivex::GetSerialSettings(nullptr, &baud, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(baud, -1);
  EXPECT_EQ(lumivex::ReturnOne(), 1);
}

}  // namespace
