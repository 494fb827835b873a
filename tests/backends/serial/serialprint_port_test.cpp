// The port's troubles: busy with another holder, a line that drops in the
// middle of a job, a device without line settings, and SIGTERM.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness/pty.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "runtime/handles.h"
#include "serialprint_rig.h"

namespace {

using serial_rig::PortReader;
using serial_rig::Result;

class SerialprintPort : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    Use(pty_.slave_path());
  }
  void Use(const std::string& device, std::map<std::string, std::string> extra = {}) {
    serial_rig::Setup setup;
    extra["serial_device"] = device;
    setup.printers.push_back({"serial", extra});
    world_ = std::make_unique<serial_rig::World>(setup);
  }
  // Two runs, the second started while the first prints: the second says
  // the port is busy, and each job arrives whole, one after the other.
  void ExpectOneJobAfterTheOther(const std::string& first_queue,
                                 const std::string& second_queue) {
    harness::SyslogListener syslog;
    PortReader port(pty_.master());
    const std::string a(200000, 'A');
    const std::string b(200000, 'B');
    serial_rig::Serialprint first({.args = {"-P" + first_queue}, .fast_sleep = true});
    // The first is printing when the second comes to the port.
    first.Write(a.substr(0, 50000));
    ASSERT_TRUE(port.WaitFor(96));
    serial_rig::Serialprint second({.args = {"-P" + second_queue}, .fast_sleep = true});
    // A run waiting for the port reads nothing: its pipe fills.
    Result result_b;
    std::thread run_b([&] {
      second.Write(b);
      result_b = second.Wait();
    });
    auto record = syslog.Next(5000);
    EXPECT_EQ(record ? record->text : "<nothing>",
              "INFO: Serial port busy; will retry in 30 seconds...\n");
    first.Write(a.substr(50000));
    Result result_a = first.Wait();
    run_b.join();
    const std::string received = port.Finish();
    EXPECT_EQ(result_a.exit_code, 0) << result_a.err;
    EXPECT_EQ(result_b.exit_code, 0) << result_b.err;
    EXPECT_EQ(received.size(), a.size() + b.size());
    EXPECT_TRUE(received == a + b);
  }

  harness::PtyPair pty_;
  std::unique_ptr<serial_rig::World> world_;
};

TEST_F(SerialprintPort, ABusyPortIsTriedAgainEvery30SecondsUntilItIsFree) {
  // Another holder keeps the port exclusive; only a process without
  // CAP_SYS_ADMIN is refused, and faketime turns 30 s into 0.3 s.
  ASSERT_EQ(ioctl(pty_.slave(), TIOCEXCL), 0);
  harness::SyslogListener syslog;
  PortReader port(pty_.master());
  serial_rig::Serialprint program(
      {.args = {"-Pserial"}, .fast_sleep = true, .without_sys_admin = true});
  std::vector<harness::SyslogRecord> busy;
  for (int i = 0; i < 3; ++i) {
    auto record = syslog.Next(5000);
    ASSERT_TRUE(record);
    busy.push_back(*record);
  }
  for (const auto& record : busy) {
    EXPECT_EQ(record.text, "INFO: Serial port busy; will retry in 30 seconds...\n");
    EXPECT_EQ(record.priority, 51);
  }
  EXPECT_EQ(port.size(), 0u);
  ASSERT_EQ(ioctl(pty_.slave(), TIOCNXCL), 0);
  std::string job = serial_rig::EveryByteValue(9000);
  program.Write(job);
  Result result = program.Wait();
  EXPECT_TRUE(port.Finish() == job);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  for (const auto& record : syslog.Drain())
    EXPECT_EQ(record.text, "INFO: Serial port busy; will retry in 30 seconds...\n");
}

// Two queues on one printer: the second run finds the port held by the
// first, says so and tries again, so the jobs go out one after the other,
// each whole.
TEST_F(SerialprintPort, TwoRunsOnOnePortPrintOneJobAfterTheOther) {
  ExpectOneJobAfterTheOther("serial", "serial");
}

// The port is the device, whatever name leads to it: a queue may name it
// through a link, another path to the same node, or a bind mount of it.
TEST_F(SerialprintPort, TwoQueuesNamingOnePortDifferentlyPrintOneJobAfterTheOther) {
  const std::string devices = harness::ScratchDir("devices");
  const std::string link = devices + "/printer";
  ASSERT_EQ(symlink(pty_.slave_path().c_str(), link.c_str()), 0);
  const std::string bound = devices + "/bound";
  harness::WriteFile(bound, "");
  ASSERT_EQ(mount(pty_.slave_path().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(pty_.slave_path().substr(0, 9), "/dev/pts/");
  const std::string roundabout = "/dev/pts/../pts/" + pty_.slave_path().substr(9);
  serial_rig::Setup setup;
  setup.printers.push_back({"serial", {{"serial_device", pty_.slave_path()}}});
  setup.printers.push_back({"linked", {{"serial_device", link}}});
  setup.printers.push_back({"roundabout", {{"serial_device", roundabout}}});
  setup.printers.push_back({"bound", {{"serial_device", bound}}});
  world_ = std::make_unique<serial_rig::World>(setup);
  ExpectOneJobAfterTheOther("serial", "linked");
  ExpectOneJobAfterTheOther("roundabout", "serial");
  ExpectOneJobAfterTheOther("bound", "linked");
  EXPECT_EQ(umount(bound.c_str()), 0);
}

// A run that holds the port (here a stopped one, stood in for by the lock)
// keeps the next waiting for as long as it holds it; until the line is
// set, SIGTERM still ends the waiting run, and nothing reaches the port.
TEST_F(SerialprintPort, ARunWaitingForALockedPortEndsOnSigterm) {
  lumivex::Fd holder(open(pty_.slave_path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(holder);
  ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
  harness::SyslogListener syslog;
  PortReader port(pty_.master());
  serial_rig::Serialprint program({.args = {"-Pserial"}, .fast_sleep = true});
  program.Write("never printed");
  for (int i = 0; i < 3; ++i) {
    auto record = syslog.Next(5000);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->text, "INFO: Serial port busy; will retry in 30 seconds...\n");
  }
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  Result result = program.Wait(5000);
  EXPECT_FALSE(result.timed_out);
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(port.Finish(), "");
}

TEST_F(SerialprintPort, ALineThatDropsMidJobIsReportedAndTheRunFails) {
  PortReader port(pty_.master());
  serial_rig::Serialprint program({.args = {"-Pserial"}, .strace = true});
  std::string first = serial_rig::EveryByteValue(10000);
  program.Write(first);
  ASSERT_TRUE(port.WaitFor(4096));
  // Hang the line up: every later write to it fails with EIO.
  ASSERT_EQ(ioctl(pty_.slave(), TIOCVHANGUP), 0);
  program.Write(serial_rig::EveryByteValue(50000));
  Result result = program.Wait();
  std::string received = port.Finish();
  EXPECT_TRUE(first.starts_with(received));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "ERROR: Unable to send print file to printer: Input/output error\n");
  serial_rig::PortTrace trace = serial_rig::ParseTrace(result.trace, pty_.slave_path());
  EXPECT_EQ(trace.write_errors, std::vector<std::string>{"EIO"});
}

TEST_F(SerialprintPort, ADeviceWithoutLineSettingsIsWrittenButNeverSetOrRestored) {
  std::string file = harness::ScratchDir("device") + "/capture";
  harness::WriteFile(file, "");
  Use(file, {{"serial_baud", "9600"}, {"serial_bits", "7"}, {"serial_flow", "hard"}});
  std::string job = serial_rig::EveryByteValue(3000);
  Result result = serial_rig::RunSerialprint({.args = {"-Pserial"}, .strace = true}, job);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "tcgetattr: Inappropriate ioctl for device\n");
  EXPECT_TRUE(harness::ReadFile(file) == job);
  serial_rig::PortTrace trace = serial_rig::ParseTrace(result.trace, file);
  EXPECT_GE(trace.fd, 0);
  EXPECT_TRUE(trace.sets.empty());
  std::vector<size_t> blocks(31, 96);  // 9600 baud
  blocks.push_back(3000 - 31 * 96);
  EXPECT_EQ(trace.writes, blocks);
}

TEST_F(SerialprintPort, OnceThePortIsSetSigtermNoLongerEndsTheRun) {
  PortReader port(pty_.master());
  serial_rig::Serialprint program({.args = {"-Pserial"}});
  std::string first = serial_rig::EveryByteValue(10000);
  program.Write(first);
  ASSERT_TRUE(port.WaitFor(4096));
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string rest = serial_rig::EveryByteValue(5000);
  program.Write(rest);
  Result result = program.Wait();
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(port.Finish() == first + rest);
}

}  // namespace
