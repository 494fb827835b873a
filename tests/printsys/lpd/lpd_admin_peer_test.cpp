// Queue administration against the real LPRng and BSD lpd: queues the
// drivers add are served by lpd (lpq finds them, lpr jobs arrive), and are
// renamed, aliased and deleted as lpd sees it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness/lpd_rig.h"
#include "lpd_test_util.h"
#include "runtime/settings.h"

using namespace lumivex;

namespace {

class LpdAdminPeer : public lpd_test::LpdKindTest {
 protected:
  // Whether lpd serves a queue of that name.
  bool Served(const std::string& queue) {
    harness::RunResult r = harness::LpdTool({"/usr/bin/lpq", harness::LpdQueueArg(kind_, queue)});
    const std::string out = r.out + r.err;
    last_lpq_ = out;
    return r.exit_code == 0 && out.find("unknown") == std::string::npos &&
           out.find("not in printcap") == std::string::npos &&
           out.find("doesn't exist") == std::string::npos &&
           out.find("does not exist") == std::string::npos;
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 100; i++) {
      if (done()) return true;
      usleep(100000);
    }
    return false;
  }
  static bool HasJobFile(const std::string& dir) {
    std::string listing = harness::Run({.argv = {"ls", dir}}).out;
    return listing.find("df") != std::string::npos;  // the job's data file
  }
  std::string last_lpq_;
};

TEST_P(LpdAdminPeer, AddRenameAliasDelete) {
  RunWorld([&] {
    // The suite's install directory with a PostScript filter that passes
    // the job on.
    mkdir("/var/spool/suite", 0755);
    mkdir("/var/spool/suite/filters", 0755);
    harness::WriteFile("/var/spool/suite/filters/lumivex-ps", "#!/bin/sh\ncat\n", 0755);
    LoadSettings("/var/spool/suite", kSettingsSystemOnly);
    PrintSystem& d = lpd_test::Driver(id());
    d.Init();
    // Debian's LPRng runs as daemon; spool directories and device files
    // must be that user's.
    if (lprng()) d.SetOption("lpuser", "daemon");
    d.Open(0);

    // A device file, a socket printer (held, so its job stays spooled) and
    // a raw forward to the local "lp" queue.
    Queue* filed = d.AddQueue("filed", "", "file:/var/spool/out.prn", "", nullptr, "PS", 0, 1);
    Queue* sock = d.AddQueue("sock", "", "socket://127.0.0.1:9", "", nullptr, "PS", 0, 0);
    Queue* fwd = d.AddQueue("fwd", "", "lpd://127.0.0.1/lp", "", nullptr, nullptr, 1, 0);
    EXPECT_NE(filed, nullptr);
    EXPECT_NE(sock, nullptr);
    EXPECT_NE(fwd, nullptr);
    if (!filed || !sock || !fwd) return 1;
    for (const char* name : {"filed", "sock", "fwd", "lp"})
      EXPECT_TRUE(Served(name)) << name << ": " << last_lpq_;

    EXPECT_TRUE(harness::LpdSubmit(kind_, "filed", "to the file\n"));
    EXPECT_TRUE(WaitFor([] { return harness::ReadFile("/var/spool/out.prn") == "to the file\n"; }))
        << harness::ReadFile("/var/spool/out.prn");
    EXPECT_EQ(d.StopQueue(sock), 1);
    EXPECT_TRUE(harness::LpdSubmit(kind_, "sock", "held\n"));
    EXPECT_TRUE(WaitFor([] { return HasJobFile("/var/spool/lpd/sock"); }))
        << harness::Run({.argv = {"ls", "-la", "/var/spool/lpd/sock"}}).out;
    EXPECT_TRUE(harness::LpdSubmit(kind_, "fwd", "forwarded\n"));

    // Renamed and aliased: lpd answers to the new names once committed.
    EXPECT_EQ(d.RenameAlias(filed, "filed", "stored"), 1);
    EXPECT_EQ(d.AddAlias(filed, "archive", 0), 1);
    EXPECT_EQ(d.Commit(), 1);
    EXPECT_TRUE(Served("stored")) << last_lpq_;
    EXPECT_TRUE(Served("archive")) << last_lpq_;
    EXPECT_FALSE(Served("filed")) << last_lpq_;
    struct stat st;
    EXPECT_EQ(stat("/var/spool/lpd/stored", &st), 0);
    EXPECT_NE(stat("/var/spool/lpd/filed", &st), 0);
    EXPECT_TRUE(harness::LpdSubmit(kind_, "archive", "again\n"));
    EXPECT_TRUE(WaitFor([] {
      return harness::ReadFile("/var/spool/out.prn").find("again\n") != std::string::npos;
    }));

    // Deleted: gone from lpd, the printcap and the spool root.
    EXPECT_EQ(d.DeleteQueue(sock), 1);
    EXPECT_FALSE(Served("sock")) << last_lpq_;
    EXPECT_NE(stat("/var/spool/lpd/sock", &st), 0);
    EXPECT_EQ(harness::ReadFile("/etc/printcap").find("sock"), std::string::npos);
    EXPECT_TRUE(Served("lp"));
    d.Close();
    FreeSettings();
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdAdminPeer,
                         ::testing::Values(harness::LpdKind::kLprng, harness::LpdKind::kBsd),
                         [](const auto& info) {
                           return info.param == harness::LpdKind::kLprng ? "Lprng" : "Bsd";
                         });

}  // namespace
