// Queue lookup by name: the driver keeps an index of the names its queues
// answer to; every answer must be the one a walk of the queue list with the
// name comparison gives, also after names are edited, the printcap is read
// again or queues are released.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lpd_test_util.h"
#include "printsys/printcap/printcap.h"
#include "printsys/test_host.h"
#include "runtime/hosts.h"

using namespace lumivex;
using lpd_test::StartDriver;

namespace {

class LpdQueueLookup : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    PrintcapSelectFile("/etc/printcap");
  }
  void TearDown() override {
    if (harness::SandboxActive()) lpd_test::Driver(GetParam()).Close();
  }
};

// The first listed queue that the name designates, by walking the list.
Queue* Walk(PrintSystem& d, const char* name) {
  for (Queue* q = d.FirstQueue(); q; q = d.NextQueue(q))
    if (d.CompareQueueName(q, name) == 0) return q;
  return nullptr;
}

const std::vector<std::string>& Probes() {
  static const std::vector<std::string> probes = [] {
    std::vector<std::string> p = {"lp",
                                  "LP",
                                  "Lp",
                                  "ps",
                                  "Main Printer",
                                  "main printer",
                                  "alias",
                                  "ALIAS",
                                  "shared",
                                  "late",
                                  "later",
                                  "x@localhost",
                                  "X@LOCALHOST",
                                  "x",
                                  "y",
                                  "y@elsewhere",
                                  "z@localhost",
                                  "z",
                                  "Z",
                                  "zz",
                                  "nosuch",
                                  "caf\xc3\xa9",
                                  "CAF\xc3\x89",
                                  "i",
                                  "I",
                                  "lpi",
                                  "LPI",
                                  "",
                                  "@",
                                  "lp@",
                                  "@localhost",
                                  "lp@localhost",
                                  "lp@127.0.0.1"};
    std::string host = GetHostName();
    p.push_back("x@" + host);
    p.push_back("lp@" + host);
    p.push_back("z@" + host.substr(0, host.find('.')));
    return p;
  }();
  return probes;
}

void ExpectSameAsWalk(PrintSystem& d, const char* when) {
  for (const std::string& name : Probes())
    EXPECT_EQ(d.FindQueue(name.c_str()), Walk(d, name.c_str())) << when << ": " << name;
}

constexpr const char* kPrintcap =
    "lp|ps|Main Printer:lp=/dev/lp0:\n"
    "other|alias|shared:lp=/dev/lp1:\n"
    "third|SHARED|x@localhost:lp=/dev/lp2:\n"
    "LPI|caf\xc3\xa9:lp=/dev/lp3:\n"
    "z@localhost:lp=/dev/lp4:\n"
    "y@elsewhere:lp=/dev/lp5:\n"
    "ALIAS:lp=/dev/lp6:\n"  // "other" has the name already: no queue of its own
    "late:lp=/dev/lp7:\n"
    "\t|later:\n";  // names after the capabilities (BSD: an entry of its own)

TEST_P(LpdQueueLookup, EveryNameFindsWhatAWalkOfTheListFinds) {
  PrintSystem& d = StartDriver(GetParam(), kPrintcap);
  ExpectSameAsWalk(d, "after the first read");
  EXPECT_NE(d.FindQueue("later"), nullptr);  // a name after the capabilities
  EXPECT_EQ(d.FindQueue(nullptr), nullptr);
}

TEST_P(LpdQueueLookup, NamesEditedAfterTheReadAreFollowed) {
  PrintSystem& d = StartDriver(GetParam(), kPrintcap);
  auto* lp = static_cast<LpdQueue*>(d.FindQueue("lp"));
  auto* other = static_cast<LpdQueue*>(d.FindQueue("other"));
  ASSERT_TRUE(lp && other);
  struct Edit {
    const char* what;
    std::function<void()> apply;
  };
  const Edit edits[] = {
      {"add", [&] { PrintcapAddName(lp->entry, "zz", 0); }},
      {"rename", [&] { PrintcapRenameName(other->entry, "alias", "nosuch"); }},
      {"move", [&] { PrintcapMoveName(lp->entry, "ps", other->entry); }},
      {"remove", [&] { PrintcapRemoveName(lp->entry, "Main Printer"); }},
      {"add in front", [&] { PrintcapAddName(other->entry, "y", 1); }},
  };
  for (const Edit& edit : edits) {
    edit.apply();
    ExpectSameAsWalk(d, edit.what);
  }
  EXPECT_EQ(d.FindQueue("zz"), lp);
  EXPECT_EQ(d.FindQueue("ps"), other);
  EXPECT_EQ(d.FindQueue("nosuch"), other);
}

TEST_P(LpdQueueLookup, ReReadsAndReleasedQueuesKeepTheIndexRight) {
  PrintSystem& d = StartDriver(GetParam(), kPrintcap);
  // The next read loses "third" and gives "lp" new aliases.
  harness::WriteFile("/etc/printcap",
                     "lp|fresh|x@localhost:lp=/dev/lp0:\n"
                     "other|alias:lp=/dev/lp1:\n"
                     "newcomer|shared:lp=/dev/lp8:\n");
  d.ReadQueues();
  ExpectSameAsWalk(d, "after a re-read");
  EXPECT_EQ(d.FindQueue("third"), nullptr);
  EXPECT_EQ(d.FindQueue("fresh"), d.FindQueue("lp"));
  Queue* other = d.FindQueue("alias");
  ASSERT_NE(other, nullptr);
  lpd_test::Lpd(d).FreeQueue(static_cast<LpdQueue*>(other));
  ExpectSameAsWalk(d, "after releasing a queue");
  EXPECT_EQ(d.FindQueue("alias"), nullptr);
  EXPECT_EQ(d.IsValidQueue(other), 0);
}

TEST_P(LpdQueueLookup, ClosingReleasesEveryQueueAndUnbindsItsPrinters) {
  PrintSystem& d = StartDriver(GetParam(), kPrintcap);
  std::vector<Queue*> queues;
  for (Queue* q = d.FirstQueue(); q; q = d.NextQueue(q)) queues.push_back(q);
  ASSERT_EQ(queues.size(), GetParam() == 3 ? 8u : 7u);
  // The list walks in both directions of its index: first to last, and each
  // queue's next is the one after it.
  for (size_t i = 0; i + 1 < queues.size(); ++i) EXPECT_EQ(d.NextQueue(queues[i]), queues[i + 1]);
  EXPECT_EQ(d.NextQueue(queues.back()), nullptr);

  testing_driver::TestHost host;
  testing_driver::TestHost::Printer& bound = host.AddPrinter("lp", d.FindQueue("lp"));
  d.Close();
  EXPECT_EQ(bound.queue, nullptr);
  EXPECT_EQ(d.FirstQueue(), nullptr);
  EXPECT_EQ(d.CountQueues(nullptr), 0);
  for (Queue* q : queues) EXPECT_EQ(d.IsValidQueue(q), 0);
  EXPECT_EQ(d.FindQueue("lp"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LpdQueueLookup,
                         ::testing::Values(kPrintSystemLprng, kPrintSystemBsd),
                         [](const auto& info) {
                           return info.param == kPrintSystemLprng ? "LPRng" : "BSD";
                         });

}  // namespace
