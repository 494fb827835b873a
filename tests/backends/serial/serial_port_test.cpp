#include "backends/serial/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/descriptors.h"
#include "harness/message_capture.h"
#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/messages.h"
#include "syscall_fault.h"

namespace lumivex {
namespace {

class SerialPortTest : public testing::Test {
 protected:
  const std::vector<std::string>& messages() const { return capture_.messages(); }
  harness::MessageCapture capture_;
  void SetUp() override {}
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// The pty as a port would come: cooked, with its own speed.
termios CookedPort(harness::PtyPair& pty) {
  termios t = pty.Settings();
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_oflag |= OPOST | ONLCR;
  t.c_iflag &= ~(IXON | IXOFF);
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  tcsetattr(pty.slave(), TCSANOW, &t);
  return pty.Settings();
}

TEST_F(SerialPortTest, AMissingOrUnopenableDeviceIsReported) {
  REQUIRE_SANDBOX();
  EXPECT_EQ(OpenSerialDevice(nullptr), -1);
  EXPECT_EQ(OpenSerialDevice("/dev/no-such-port"), -1);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "ERROR: Unable to open serial port device file ",
                            "ERROR: Unable to open serial port device file /dev/no-such-port"}));
}

// The port is the printer's line: no program started while it is open
// (a print-system tool, a filter) may hold it.
TEST_F(SerialPortTest, ProgramsStartedLaterDoNotHoldThePort) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  const int fd = OpenSerialDevice(pty.slave_path().c_str());
  ASSERT_GE(fd, 0);
  harness::RunOptions options;
  options.argv = {harness::FdListTool()};
  const harness::RunResult run = harness::Run(options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<int> listed = harness::ListedDescriptors(run.out);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), fd), 0) << run.out;
  close(fd);
}

TEST_F(SerialPortTest, TheLineIsSetForTheJobAndPutBackAfterwards) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  termios before = CookedPort(pty);
  SerialPort port;
  port.fd.reset(OpenSerialDevice(pty.slave_path().c_str()));
  ASSERT_TRUE(port.fd);
  EXPECT_NE(fcntl(port.fd.get(), F_GETFL) & O_NONBLOCK, 0);

  auto old_term = signal(SIGTERM, SIG_DFL);
  size_t block =
      SetUpSerialPort(&port, {.baud = "19200", .bits = "7", .parity = "odd", .flow = "soft"});
  EXPECT_EQ(signal(SIGTERM, old_term), SIG_IGN);
  EXPECT_EQ(block, 192u);
  EXPECT_TRUE(port.saved_valid);
  EXPECT_EQ(fcntl(port.fd.get(), F_GETFL) & O_NONBLOCK, 0);
  termios during = pty.Settings();
  EXPECT_EQ(cfgetospeed(&during), B19200);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_iflag & (IXON | IXOFF), IXON | IXOFF);

  RestoreSerialPort(&port);
  EXPECT_EQ(port.fd.get(), -1);
  EXPECT_TRUE(SameSettings(pty.Settings(), before));
  EXPECT_TRUE(messages().empty());
}

TEST_F(SerialPortTest, AnUnsupportedSpeedIsWarnedAboutOnStandardError) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  termios before = CookedPort(pty);
  SerialPort port;
  port.fd.reset(OpenSerialDevice(pty.slave_path().c_str()));
  ASSERT_TRUE(port.fd);
  testing::internal::CaptureStderr();
  auto old_term = signal(SIGTERM, SIG_DFL);
  size_t block = SetUpSerialPort(&port, {.baud = "300"});
  signal(SIGTERM, old_term);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Unsupported baud rate 300!\n");
  EXPECT_EQ(block, 3u);
  termios during = pty.Settings();
  EXPECT_EQ(cfgetospeed(&during), B2400);
  RestoreSerialPort(&port);
  EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

TEST_F(SerialPortTest, SettingsThatCannotBeReadAreNeitherChangedNorRestored) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  termios before = CookedPort(pty);
  std::string path = pty.slave_path();
  int status = harness::RunInChild(
      [&] {
        SerialPort port;
        port.fd.reset(OpenSerialDevice(path.c_str()));
        if (!port.fd) return 2;
        if (!testing_faults::FailSyscall(SYS_ioctl, 1, TCGETS, EIO)) return 3;
        size_t block = SetUpSerialPort(&port, {.baud = "1200", .bits = "7", .flow = "hard"});
        if (port.saved_valid || block != 12) return 4;
        // Writes must block all the same.
        if (fcntl(port.fd.get(), F_GETFL) & O_NONBLOCK) return 5;
        RestoreSerialPort(&port);
        return 0;
      },
      false, 10000);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

int g_dsr_calls = 0;

int DsrNeverComesAndSigtermArrivesMeanwhile(int, int* lines) {
  *lines = TIOCM_CTS;
  if (++g_dsr_calls == 2) raise(SIGTERM);
  if (g_dsr_calls == 3) return -1;  // ends the wait if SIGTERM was ignored
  return 0;
}

int DsrOnSecondLook(int, int* lines) {
  *lines = ++g_dsr_calls >= 2 ? TIOCM_DSR : 0;
  return 0;
}

TEST_F(SerialPortTest, WhileWaitingForDsrSigtermStillEndsTheProgram) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  std::string path = pty.slave_path();
  int status = harness::RunInChild(
      [&] {
        signal(SIGTERM, SIG_DFL);
        SerialPort port;
        port.fd.reset(OpenSerialDevice(path.c_str()));
        SetUpSerialPort(&port, {.flow = "dtrdsr"}, DsrNeverComesAndSigtermArrivesMeanwhile);
        return 0;
      },
      false, 10000);
  EXPECT_EQ(status, 128 + SIGTERM);
}

TEST_F(SerialPortTest, OnceDsrIsUpSigtermIsIgnored) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  std::string path = pty.slave_path();
  int status = harness::RunInChild(
      [&] {
        signal(SIGTERM, SIG_DFL);
        SerialPort port;
        port.fd.reset(OpenSerialDevice(path.c_str()));
        g_dsr_calls = 0;
        SetUpSerialPort(&port, {.flow = "DTRDSR"}, DsrOnSecondLook);
        if (g_dsr_calls != 2) return 1;
        raise(SIGTERM);
        RestoreSerialPort(&port);
        return 0;
      },
      false, 10000);
  EXPECT_EQ(status, 0);
}

TEST_F(SerialPortTest, APtyHasNoModemLinesSoTheWaitEndsAtOnce) {
  REQUIRE_SANDBOX();
  harness::PtyPair pty;
  int lines = 0;
  EXPECT_EQ(ReadModemLines(pty.slave(), &lines), -1);
  WaitForDsr(pty.slave(), ReadModemLines);  // returns rather than looping
}

}  // namespace
}  // namespace lumivex
