// The job's bytes on the line: unchanged, in blocks of a hundredth of the
// speed, from each of the places a job can come from.
#include <gtest/gtest.h>

#include <string>

#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "serialprint_rig.h"

namespace {

using serial_rig::EveryByteValue;
using serial_rig::Launch;
using serial_rig::ParseTrace;
using serial_rig::PortReader;
using serial_rig::PortTrace;
using serial_rig::Result;
using serial_rig::RunSerialprint;
using serial_rig::World;

class SerialprintData : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }

  serial_rig::Setup OnePrinter(const std::string& system,
                               std::map<std::string, std::string> extra = {}) {
    serial_rig::Setup setup;
    setup.system = system;
    extra["serial_device"] = pty_.slave_path();
    setup.printers.push_back({"serial", extra});
    return setup;
  }

  harness::PtyPair pty_;
};

void ExpectBlocks(const PortTrace& trace, size_t size, size_t block) {
  ASSERT_EQ(trace.writes.size(), (size + block - 1) / block);
  for (size_t i = 0; i < trace.writes.size(); ++i)
    EXPECT_EQ(trace.writes[i],
              i + 1 < trace.writes.size() || size % block == 0 ? block : size % block)
        << "write " << i;
}

TEST_F(SerialprintData, EveryByteValueArrivesUnchangedInBlocksOfAHundredthOfTheSpeed) {
  const struct {
    const char* baud;  // nullptr: none configured
    size_t block;
  } speeds[] = {{nullptr, 96}, {"19200", 192}, {"115200", 1152}, {"2000000", 8192}};
  for (const auto& speed : speeds) {
    std::map<std::string, std::string> attributes;
    if (speed.baud) attributes["serial_baud"] = speed.baud;
    World world(OnePrinter("lprng", attributes));
    for (size_t size : {size_t{1}, size_t{256}, size_t{5000}, size_t{70001}}) {
      SCOPED_TRACE(std::string(speed.baud ? speed.baud : "no speed") + ", " + std::to_string(size) +
                   " bytes");
      std::string job = EveryByteValue(size);
      PortReader port(pty_.master());
      Result result = RunSerialprint({.args = {"-Pserial"}, .strace = true}, job);
      std::string received = port.Finish();
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(received.size(), job.size());
      EXPECT_TRUE(received == job);
      ExpectBlocks(ParseTrace(result.trace, pty_.slave_path()), size, speed.block);
    }
  }
}

TEST_F(SerialprintData, AnEmptyJobSendsNothingAndEndsWell) {
  World world(OnePrinter("bsd"));
  PortReader port(pty_.master());
  Result result = RunSerialprint({.args = {"-Pserial"}, .strace = true}, "");
  EXPECT_EQ(port.Finish(), "");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(ParseTrace(result.trace, pty_.slave_path()).writes.empty());
}

// Below 100 the speed still gives a block of one byte, so the job goes out.
TEST_F(SerialprintData, ASpeedBelow100StillSendsTheJobAByteAtATime) {
  World world(OnePrinter("lprng", {{"serial_baud", "50"}}));
  std::string job = EveryByteValue(300);
  PortReader port(pty_.master());
  Result result = RunSerialprint({.args = {"-Pserial"}, .strace = true}, job);
  EXPECT_TRUE(port.Finish() == job);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "WARNING: Unsupported baud rate 50!\n");
  ExpectBlocks(ParseTrace(result.trace, pty_.slave_path()), job.size(), 1);
}

TEST_F(SerialprintData, BelowAParentFilterStandardInputIsTheJobUnderEveryPrintSystem) {
  for (const char* system : {"lprng", "bsd"}) {
    SCOPED_TRACE(system);
    World world(OnePrinter(system));
    std::string job = EveryByteValue(10000);
    PortReader port(pty_.master());
    harness::SyslogListener syslog;
    Result result = RunSerialprint(
        {.args = {"-Pserial", "-eignored"}, .env = {"LUMIVEX_PARENT_FILTER=1", "SPOOL_DIR=/tmp"}},
        job);
    EXPECT_TRUE(port.Finish() == job);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(syslog.Drain().empty());
  }
}

TEST_F(SerialprintData, TheSpoolFileNamedByDashEUnderSpoolDirIsTheJob) {
  World world(OnePrinter("lprng"));
  std::string spool = harness::ScratchDir("spool");
  std::string job = EveryByteValue(20000);
  harness::WriteFile(spool + "/dfA001host", job);
  PortReader port(pty_.master());
  Result result = RunSerialprint(
      {.args = {"-Pserial", "-Jreport", "-edfA001host"}, .env = {"SPOOL_DIR=" + spool}},
      "standard input is not the job");
  EXPECT_TRUE(port.Finish() == job);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST_F(SerialprintData, WithoutAReadableSpoolFileStandardInputIsTheJob) {
  World world(OnePrinter("bsd"));
  std::string spool = harness::ScratchDir("spool");
  std::string job = EveryByteValue(4096);
  PortReader port(pty_.master());
  Result result =
      RunSerialprint({.args = {"-Pserial", "-emissing"}, .env = {"SPOOL_DIR=" + spool}}, job);
  EXPECT_TRUE(port.Finish() == job);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// A raw job that is gzip data reaches the line decompressed, from standard
// input and the spool file alike; any other bytes go as they came (the cases
// above).
TEST_F(SerialprintData, AGzipJobReachesTheLineDecompressed) {
  World world(OnePrinter("lprng"));
  std::string job = EveryByteValue(30000);
  harness::RunResult gzip = harness::Run({.argv = {"gzip", "-c"}, .stdin_data = job});
  ASSERT_EQ(gzip.exit_code, 0) << gzip.err;
  ASSERT_EQ(gzip.out.substr(0, 2), "\x1f\x8b");
  std::string spool = harness::ScratchDir("spool");
  harness::WriteFile(spool + "/dfA002host", gzip.out);
  const struct {
    const char* from;
    std::vector<std::string> args;
    std::string input;
  } sources[] = {{"standard input", {"-Pserial"}, gzip.out},
                 {"the spool file", {"-Pserial", "-edfA002host"}, ""}};
  for (const auto& source : sources) {
    SCOPED_TRACE(source.from);
    PortReader port(pty_.master());
    Result result =
        RunSerialprint({.args = source.args, .env = {"SPOOL_DIR=" + spool}}, source.input);
    EXPECT_TRUE(port.Finish() == job);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
}

}  // namespace
