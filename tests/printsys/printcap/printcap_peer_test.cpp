// Printcap files written back by the driver are read by the real LPRng and
// BSD tools as they read the original: a commented-out line inside an entry
// stays off, and a backslash before a blank line keeps every queue BSD had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/lpd_rig.h"
#include "printsys/lpd/lpd_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;
using harness::LpdKind;

namespace {

struct Shape {
  const char* what;
  const char* printcap;
  const char* kept;  // a line the written file still holds
};

const Shape kShapes[] = {
    {"a commented-out line inside an entry",
     "lp:\\\n\t:sd=/var/spool/lpd/lp:\\\n#\t:sd=/nonexistent:\\\n\t:lp=/dev/null:\n"
     "q2:sd=/var/spool/lpd/q2:lp=/dev/null:\n",
     "\n#\t:sd=/nonexistent:\\\n"},
    {"a backslash before a blank line",
     "lp:\\\n\t:sd=/var/spool/lpd/lp:\\\n\t:lp=/dev/null:\\\n\nq2:sd=/var/spool/lpd/q2:lp=/dev/"
     "null:\n",
     "\n\nq2:"},
};

class PrintcapPeer : public ::testing::TestWithParam<LpdKind> {
 protected:
  // How the peer's own tools see each queue: LPRng's "lpc client" prints the
  // entry as it parsed it, BSD's lpq fails for a queue it does not know or
  // whose spool directory is wrong.
  std::string PeerView(LpdKind kind) {
    std::string view;
    for (const char* q : {"lp", "q2"}) {
      harness::RunResult r = kind == LpdKind::kLprng
                                 ? harness::LpdTool({"/usr/sbin/lpc", "client", q})
                                 : harness::LpdTool({"/usr/bin/lpq", std::string("-P") + q});
      view += std::string(q) + " exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
    }
    return view;
  }
};

TEST_P(PrintcapPeer, WrittenFileReadsAsTheOriginal) {
  const LpdKind kind = GetParam();
  REQUIRE_LPD_PEER(kind);
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    harness::LpdWorldOptions options;
    options.printcap = shape.printcap;
    options.queues = {"lp", "q2"};
    options.start_lpd = false;
    int rc = harness::RunInLpdWorld(kind, options, [&] {
      const std::string before = PeerView(kind);
      PrintSystem& d =
          lpd_test::Driver(kind == LpdKind::kLprng ? kPrintSystemLprng : kPrintSystemBsd);
      d.Init();
      d.Open(0);
      EXPECT_EQ(PrintcapWriteAll(), 1);
      d.Close();
      const std::string written = harness::ReadFile("/etc/printcap");
      EXPECT_NE(written.find(shape.kept), std::string::npos) << written;
      EXPECT_EQ(PeerView(kind), before) << written;
      if (kind == LpdKind::kBsd) {
        EXPECT_NE(before.find("q2 exit 0\nno entries"), std::string::npos) << before;
        EXPECT_NE(before.find("lp exit 0\nno entries"), std::string::npos) << before;
      } else {
        EXPECT_EQ(before.find("nonexistent"), std::string::npos) << before;
      }
      return 0;
    });
    EXPECT_EQ(rc, 0) << "the test's world failed";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrintcapPeer, ::testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const auto& info) {
                           return std::string(info.param == LpdKind::kLprng ? "Lprng" : "Bsd");
                         });

}  // namespace
