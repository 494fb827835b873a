// serialprint under the "cups" print system: the printer's queue lives on a
// private cupsd; the job comes from a parent filter, never from the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/cupsd_rig.h"
#include "harness/pty.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "serialprint_rig.h"

namespace {

using serial_rig::PortReader;
using serial_rig::Result;
using serial_rig::RunSerialprint;
using serial_rig::World;

class SerialprintCups : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_CUPSD(cupsd_);
    ASSERT_TRUE(cupsd_.AddQueue("serialq"));
  }
  serial_rig::Setup OnCupsd() {
    serial_rig::Setup setup;
    setup.system = "cups";
    setup.global_options = {
        {"address", "127.0.0.1"}, {"port", std::to_string(cupsd_.port())}, {"autorestart", "no"}};
    setup.printers.push_back({"serialq", {{"serial_device", pty_.slave_path()}}});
    return setup;
  }
  std::vector<std::string> Texts(const std::vector<harness::SyslogRecord>& records) {
    std::vector<std::string> texts;
    for (const auto& record : records) texts.push_back(record.text);
    return texts;
  }
  harness::CupsdRig cupsd_;
  harness::PtyPair pty_;
};

TEST_F(SerialprintCups, BelowAParentFilterTheJobGoesToThePortUnchanged) {
  World world(OnCupsd());
  const std::string job = serial_rig::EveryByteValue(5000);
  PortReader port(pty_.master());
  Result result = RunSerialprint(
      {.env = {"PRINTER=serialq", "LUMIVEX_PARENT_FILTER=1", "LC_ALL=C.UTF-8"}}, job);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(port.Finish() == job);
  // The driver read the server's queues on its way.
  EXPECT_GE(cupsd_.AccessLogCount("CUPS-Get-Printers successful-ok"), 1) << cupsd_.AccessLog();
}

// The whole road: lp hands the job to the private cupsd, whose backend for
// the queue runs serialprint as a parent filter of the suite would, and the
// bytes arrive on the line unchanged.
TEST_F(SerialprintCups, AJobSubmittedToTheServerReachesTheLine) {
  World world(OnCupsd());
  // Not world-executable, so cupsd runs it as root and it may open the line.
  harness::WriteFile(
      cupsd_.server_bin() + "/backend/lumivex",
      "#!/bin/sh\n"
      "if [ $# -eq 0 ]; then echo 'direct lumivex \"Unknown\" \"Lumivex\"'; exit 0; fi\n"
      "export LUMIVEX_PARENT_FILTER=1 PRINTER=serialq\n"
      "if [ $# -ge 6 ]; then exec '" +
          harness::SerialprintPath() +
          "' \"-J$3\" < \"$6\"; fi\n"
          "exec '" +
          harness::SerialprintPath() + "' \"-J$3\"\n",
      0700);
  ASSERT_EQ(cupsd_.Tool({"lpadmin", "-p", "serialq", "-v", "lumivex:/serialq"}).exit_code, 0);
  const std::string job = serial_rig::EveryByteValue(3000);
  PortReader port(pty_.master());
  ASSERT_NE(cupsd_.SubmitJob("serialq", job, {"-o", "raw"}), 0);
  EXPECT_TRUE(port.WaitFor(job.size()));
  EXPECT_TRUE(cupsd_.WaitJobsDone());
  EXPECT_TRUE(port.Finish() == job);
  EXPECT_EQ(cupsd_.Captured(), "");  // the capture backend no longer serves the queue
}

// The CUPS driver hands out no job of its own: without a parent filter the
// run printed nothing and must say so and fail.
TEST_F(SerialprintCups, WithoutAParentFilterNothingIsPrintedAndTheRunFails) {
  World world(OnCupsd());
  harness::SyslogListener syslog;
  PortReader port(pty_.master());
  Result result = RunSerialprint({.env = {"PRINTER=serialq"}}, "job data\n");
  EXPECT_EQ(port.Finish(100), "");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Texts(syslog.Drain()),
            std::vector<std::string>{
                "No job to print: under CUPS the job comes only from a parent filter."});
}

}  // namespace
