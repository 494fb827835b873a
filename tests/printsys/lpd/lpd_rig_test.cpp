// The LPD worlds themselves: each kind's lpd runs alone in its namespaces and
// leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include "harness/lpd_rig.h"
#include "harness/sandbox.h"

namespace {

using harness::LpdKind;

class LpdRig : public ::testing::TestWithParam<LpdKind> {};

TEST_P(LpdRig, LpdRunsAloneAndAcceptsJobs) {
  LpdKind kind = GetParam();
  REQUIRE_LPD_PEER(kind);
  harness::LpdWorldOptions options;
  options.printcap = "lp:sd=/var/spool/lpd/lp:lp=/dev/null:sh:\n";
  options.queues = {"lp"};
  int rc = harness::RunInLpdWorld(kind, options, [&] {
    EXPECT_NE(harness::LpdPid(), 0);
    EXPECT_EQ(getpid(), 2);  // process 1 is the world's own init
    harness::RunResult stop = harness::LpdTool({"/usr/sbin/lpc", "stop", "lp"});
    if (kind == LpdKind::kLprng)
      stop = harness::LpdTool({"/usr/sbin/lpc", harness::LpdQueueArg(kind, "lp"), "stop", "lp"});
    EXPECT_EQ(stop.exit_code, 0) << stop.out << stop.err;
    EXPECT_TRUE(harness::LpdSubmit(kind, "lp", "hello\n"));
    harness::RunResult q = harness::LpdTool({"/usr/bin/lpq", harness::LpdQueueArg(kind, "lp")});
    EXPECT_NE(q.out.find("root"), std::string::npos) << q.out << q.err;
    harness::StopLpd();
    EXPECT_EQ(harness::LpdPid(), 0);
    return 0;
  });
  EXPECT_EQ(rc, 0);
  // The world's /dev, spool and lpd are gone with it.
  EXPECT_FALSE(harness::FileExists("/dev/printer"));
  EXPECT_FALSE(harness::FileExists("/var/spool/lpd/lp"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdRig, ::testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const auto& info) {
                           return std::string(info.param == LpdKind::kLprng ? "Lprng" : "Bsd");
                         });

}  // namespace
