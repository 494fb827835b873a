// Opening an LPD driver with the start flag against the real LPRng and BSD
// lpd: a stopped lpd is started through the init script, and LPRng's
// waiting jobs are read at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/lpd_rig.h"
#include "lpd_test_util.h"

using namespace lumivex;
using harness::LpdKind;

namespace {

class LpdOpenPeer : public lpd_test::LpdKindTest {};

TEST_P(LpdOpenPeer, StartFlagStartsAStoppedLpdAndReadsTheWaitingJobs) {
  RunWorld([&] {
    // The init script, with each call's arguments noted.
    const std::string log = "/var/spool/lpd/init.log";
    const std::string script = "/var/spool/lpd/init-script";
    harness::WriteFile(script,
                       "#!/bin/sh\necho \"$@\" >> " + log + "\nexec " +
                           (lprng() ? "/etc/init.d/lprng" : "/etc/init.d/lpd") + " \"$@\"\n",
                       0755);
    // Two jobs wait in a queue that does not print.
    std::vector<std::string> lpc = {"/usr/sbin/lpc"};
    if (lprng()) lpc.push_back(harness::LpdQueueArg(kind_, "lp"));
    lpc.insert(lpc.end(), {"stop", "lp"});
    EXPECT_EQ(harness::LpdTool(lpc).exit_code, 0);
    EXPECT_TRUE(harness::LpdSubmit(kind_, "lp", "one\n"));
    EXPECT_TRUE(harness::LpdSubmit(kind_, "lp", "two\n"));

    PrintSystem& d = lpd_test::Driver(id());
    auto open = [&] {
      d.Init();
      d.SetOption("reload", script.c_str());
      return d.Open(1);
    };
    // A running lpd is left alone.
    EXPECT_EQ(open(), 1);
    EXPECT_FALSE(harness::FileExists(log));
    d.Close();

    harness::StopLpd();
    EXPECT_EQ(harness::LpdPid(), 0);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(harness::FileExists(log) ? harness::ReadFile(log) : "(not run)", "start\n");
    for (int i = 0; i < 100 && !harness::LpdPid(); i++) usleep(100000);
    EXPECT_NE(harness::LpdPid(), 0);
    if (lprng()) {
      EXPECT_EQ(d.CountJobs(d.FindQueue("lp")), 2);
    }
    d.Close();
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdOpenPeer, ::testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const auto& info) {
                           return std::string(info.param == LpdKind::kLprng ? "Lprng" : "Bsd");
                         });

}  // namespace
