// The front end with the real LPD drivers: the job's title, user and
// options from the spooler's arguments as LPRng and BSD lpd pass them.
#include "jobs/backend_init.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/printer.h"
#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/spooler_args.h"
#include "jobs/bsd_options_file.h"
#include "printsys/queue.h"
#include "runtime/job_values.h"
#include "serialprint_rig.h"

namespace lumivex {
namespace {

using Args = harness::SpoolerArgs;

std::string Option(Printer* printer, const char* name) {
  const char* value = QueueOptionValue(PrinterQueue(printer), name);
  return value ? value : "(unset)";
}

class BackendInitTest : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }
  void World(const char* system, bool use_j) {
    serial_rig::Setup setup;
    setup.system = system;
    if (use_j) setup.global_options["use-j"] = "yes";
    setup.printers.push_back({"serial", {{"serial_device", pty_.slave_path()}}});
    world_ = std::make_unique<serial_rig::World>(setup);
  }
  // Runs fn in a child, where start-up may change the process as it likes.
  void InChild(const std::function<void()>& fn) {
    int status = harness::RunInChild(
        [&] {
          unsetenv("PRINTER");
          unsetenv("PRINTCAP_ENTRY");
          unsetenv("LUMIVEX_CONFIG");
          fn();
          return testing::Test::HasFailure() ? 1 : 0;
        },
        false, 20000);
    EXPECT_EQ(status, 0);
  }
  harness::PtyPair pty_;
  std::unique_ptr<serial_rig::World> world_;
};

TEST_F(BackendInitTest, BsdLprPassesTheUserApartAndOptionsThroughTheJobOptionsFile) {
  World("bsd", true);
  // The job's user's own file: no other user's file serves the job.
  harness::WriteFile("/tmp/tessarin-jobopts-4242", "sides=two-sided-long-edge number-up=2 ");
  ASSERT_EQ(chown("/tmp/tessarin-jobopts-4242", harness::kNobodyUid, harness::kNogroupGid), 0);
  InChild([] {
    Args args({"-Pserial", "-J/var/spool/lpd/serial/report.txt", "-n", "nobody",
               "-Zmedia=A4,nocollate", "-j", "copies=2 fit", "-i4242", "-nbob"});
    Printer* printer = BackendInit(static_cast<int>(args.texts.size()), args.pointers.data());
    ASSERT_NE(printer, nullptr);
    EXPECT_STREQ(PrinterName(printer), "serial");
    EXPECT_STREQ(JobTitle(), "report.txt");
    EXPECT_STREQ(JobUser(), "nobody");  // "-nbob" names no one under BSD
    EXPECT_EQ(Option(printer, "media"), "A4");
    EXPECT_EQ(Option(printer, "collate"), "false");
    EXPECT_EQ(Option(printer, "copies"), "2");
    EXPECT_EQ(Option(printer, "fit"), "true");
    EXPECT_EQ(Option(printer, "sides"), "two-sided-long-edge");
    EXPECT_EQ(Option(printer, "number-up"), "2");
    EXPECT_STREQ(args.pointers[8], "-jsides=two-sided-long-edge number-up=2 ");
    EXPECT_FALSE(harness::FileExists("/tmp/tessarin-jobopts-4242"));
  });
}

TEST_F(BackendInitTest, LprngGluesTheUserAndLeavesTheJobOptionsFileAlone) {
  World("lprng", false);
  harness::WriteFile("/tmp/tessarin-jobopts-4242", "sides=one-sided");
  InChild([] {
    Args args({"-Jnotes", "-nalice", "-j", "copies=2", "-i4242", "-Pserial"});
    Printer* printer = BackendInit(static_cast<int>(args.texts.size()), args.pointers.data());
    ASSERT_NE(printer, nullptr);
    EXPECT_STREQ(JobTitle(), "notes");
    EXPECT_STREQ(JobUser(), "alice");
    EXPECT_EQ(Option(printer, "copies"), "(unset)");  // no use-j
    EXPECT_EQ(Option(printer, "sides"), "(unset)");
    EXPECT_STREQ(args.pointers[5], "-i4242");
  });
  EXPECT_TRUE(harness::FileExists("/tmp/tessarin-jobopts-4242"));
}

TEST_F(BackendInitTest, WithoutJobArgumentsUserAndTitleStayNone) {
  World("lprng", true);
  InChild([] {
    Args args({"-Pserial"});
    ASSERT_NE(BackendInit(2, args.pointers.data()), nullptr);
    EXPECT_STREQ(JobTitle(), "(none)");
    EXPECT_STREQ(JobUser(), "(none)");
  });
}

TEST_F(BackendInitTest, APlantedLinkAsJobOptionsFileIsNeitherFollowedNorRemoved) {
  World("bsd", false);
  harness::WriteFile("/tmp/secret", "copies=99");
  ASSERT_EQ(symlink("/tmp/secret", "/tmp/tessarin-jobopts-77"), 0);
  InChild([] {
    Args args({"-Pserial", "-i77"});
    Printer* printer = BackendInit(3, args.pointers.data());
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(Option(printer, "copies"), "(unset)");
    EXPECT_STREQ(args.pointers[2], "-i77");
  });
  struct stat st;
  ASSERT_EQ(lstat("/tmp/tessarin-jobopts-77", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(harness::ReadFile("/tmp/secret"), "copies=99");
}

}  // namespace
}  // namespace lumivex
