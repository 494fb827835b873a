// The job arguments of LPRng and BSD lpd reach serialprint without touching
// the data, and BSD lpd's job options file is used up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "serialprint_rig.h"

namespace {

using serial_rig::PortReader;
using serial_rig::Result;

class SerialprintJobArgs : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }
  void World(const char* system) {
    serial_rig::Setup setup;
    setup.system = system;
    setup.global_options["use-j"] = "true";
    setup.printers.push_back(
        {"serial", {{"serial_device", pty_.slave_path()}, {"serial_baud", "38400"}}});
    world_ = std::make_unique<serial_rig::World>(setup);
  }
  Result Print(const std::vector<std::string>& args, const std::string& job) {
    PortReader port(pty_.master());
    Result result = serial_rig::RunSerialprint({.args = args}, job);
    EXPECT_TRUE(port.Finish() == job);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result;
  }
  harness::PtyPair pty_;
  std::unique_ptr<serial_rig::World> world_;
};

TEST_F(SerialprintJobArgs, BsdLpdArgumentsAndTheJobOptionsFile) {
  World("bsd");
  // The job's user's own file: no other user's file serves the job.
  harness::WriteFile("/tmp/tessarin-jobopts-31337", "sides=two-sided-long-edge PageSize=Letter ");
  ASSERT_EQ(chown("/tmp/tessarin-jobopts-31337", harness::kNobodyUid, harness::kNogroupGid), 0);
  harness::SyslogListener syslog;
  Print({"-w132", "-l66", "-i31337", "-n", "nobody", "-h", "host", "-J/home/alice/report.ps",
         "-Zmedia=A4,nocollate", "-j", "copies=2", "-Pserial", "/var/spool/lpd/serial/acct"},
        serial_rig::EveryByteValue(12345));
  EXPECT_FALSE(harness::FileExists("/tmp/tessarin-jobopts-31337"));
  EXPECT_TRUE(syslog.Drain().empty());
}

TEST_F(SerialprintJobArgs, LprngArgumentsLeaveAJobOptionsFileAlone) {
  World("lprng");
  harness::WriteFile("/tmp/tessarin-jobopts-31337", "sides=two-sided-long-edge");
  harness::SyslogListener syslog;
  Print({"-Apr", "-Cnormal", "-Ffilter", "-Hhost", "-Jreport", "-Lalice", "-nalice", "-Pserial",
         "-Qserial", "-Zduplex,media=A4", "-i31337", "-j", "nocollate", "-kcontrol"},
        serial_rig::EveryByteValue(2000));
  EXPECT_TRUE(harness::FileExists("/tmp/tessarin-jobopts-31337"));
  EXPECT_TRUE(syslog.Drain().empty());
}

TEST_F(SerialprintJobArgs, APlantedJobOptionsLinkOrDirectoryIsLeftAlone) {
  World("bsd");
  harness::WriteFile("/tmp/precious", "keep me");
  ASSERT_EQ(symlink("/tmp/precious", "/tmp/tessarin-jobopts-11"), 0);
  ASSERT_EQ(mkdir("/tmp/tessarin-jobopts-12", 0700), 0);
  harness::WriteFile("/tmp/tessarin-jobopts-12/inside", "x");
  Print({"-Pserial", "-i11"}, "first");
  Print({"-Pserial", "-i12"}, "second");
  struct stat st;
  ASSERT_EQ(lstat("/tmp/tessarin-jobopts-11", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(harness::ReadFile("/tmp/precious"), "keep me");
  EXPECT_EQ(harness::ReadFile("/tmp/tessarin-jobopts-12/inside"), "x");
}

}  // namespace
