// Setting the print system's default queue under LPRng (the entry moves to
// the front of /etc/printcap) and BSD LPR (the alias "lp"), with restarts
// held back. Each case runs in a child of its own: the core starts there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/core.h"
#include "config/global_options.h"
#include "harness/run.h"
#include "printsys/lpd/lpd_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;

namespace {

struct DefaultCase {
  const char* tag;
  const char* what;
  int id;
  const char* printcap;
  const char* queue;  // made the default
  int result;
  const char* written;   // /etc/printcap afterwards; nullptr: not written
  const char* message;   // the one message expected, or nullptr
  const char* lp_queue;  // what "lp" finds afterwards, or nullptr
};

const DefaultCase kCases[] = {
    {"BsdQueueHasLp", "BSD: the queue already carries lp", kPrintSystemBsd,
     "a|lp:lp=/dev/a:\nb:lp=/dev/b:\n", "a", 1, nullptr, nullptr, "a"},
    {"BsdAliasMoves", "BSD: lp moves from an alias to the queue, written at the next commit",
     kPrintSystemBsd, "a|lp:lp=/dev/a:\nb:lp=/dev/b:\n", "b", 1, nullptr, nullptr, "b"},
    {"BsdQueueNamedLp", "BSD: a queue named only lp stays", kPrintSystemBsd,
     "lp:lp=/dev/a:\nb:lp=/dev/b:\n", "b", 0, nullptr,
     "Warning: Impossible to change the default queue,\nas there is already a queue named 'lp'",
     "lp"},
    {"BsdNoLpYet", "BSD: no lp yet", kPrintSystemBsd, "a:lp=/dev/a:\nb:lp=/dev/b:\n", "b", 1,
     "a:\\\n\t:lp=/dev/a:\n\nb|lp:\\\n\t:lp=/dev/b:\n\n", nullptr, "b"},
    {"LprngAlreadyFirst", "LPRng: already first", kPrintSystemLprng, "a:lp=/dev/a:\nb:lp=/dev/b:\n",
     "a", 1, nullptr, nullptr, nullptr},
    {"LprngMovedFirst", "LPRng: moved to the front", kPrintSystemLprng,
     "# top\na:lp=/dev/a:\nb:lp=/dev/b:\n", "b", 1,
     "b:\\\n\t:lp=/dev/b:\n\n# top\na:\\\n\t:lp=/dev/a:\n\n", nullptr, nullptr},
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.tag; }

class LpdDefaultQueue : public ::testing::TestWithParam<DefaultCase> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    install_ = harness::ScratchDir("install");
    harness::WriteFile("/etc/tessarin.conf",
                       "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                           install_ + "\"/></tessarin>\n");
  }
  // Starts the core on the printcap with restarts held back.
  PrintSystem* Start(int id, const std::string& printcap) {
    harness::WriteFile("/etc/printcap", printcap);
    std::string config = install_ + "/printers.cfg";
    harness::WriteFile(config, std::string("<?xml version=\"1.0\"?>\n<lumivex system=\"") +
                                   (id == kPrintSystemLprng ? "lprng" : "bsd") + "\"/>\n");
    if (!StartConfiguration(config.c_str(), nullptr, 0, 0, 0, 0)) return nullptr;
    PrintSystem* d = CurrentPrintSystem();
    if (d) d->SetOption("hold-restart", "1");
    return d;
  }
  std::string install_;
};

TEST_P(LpdDefaultQueue, SetDefault) {
  const DefaultCase& c = GetParam();
  int rc = harness::RunInChild([&] {
    PrintSystem* d = Start(c.id, c.printcap);
    if (!d) return 2;
    lpd_test::MessageCapture capture;
    EXPECT_EQ(d->SetDefaultQueue(d->FindQueue(c.queue)), c.result);
    // The choice is stored whatever the print system made of it.
    const char* stored = GetGlobalOption("lumivex-default-printer");
    EXPECT_STREQ(stored, c.queue);
    if (c.written) {
      EXPECT_EQ(harness::ReadFile("/etc/printcap"), c.written);
      EXPECT_EQ(harness::ReadFile("/etc/printcap.bak"), c.printcap);
    } else {
      EXPECT_EQ(harness::ReadFile("/etc/printcap"), c.printcap);
      EXPECT_FALSE(harness::FileExists("/etc/printcap.bak"));
    }
    std::vector<std::string> expected;
    if (c.message) expected.push_back(c.message);
    EXPECT_EQ(capture.messages(), expected);
    if (c.lp_queue) {
      EXPECT_EQ(d->FindQueue("lp"), d->FindQueue(c.lp_queue));
    }
    if (c.id == kPrintSystemLprng && c.result == 1) {
      EXPECT_EQ(d->GetDefaultQueue(), d->FindQueue(c.queue));
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(rc, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LpdDefaultQueue, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.tag); });

// LPRng's default is the first entry of /etc/printcap: a queue of another
// printcap file cannot become it while /etc/printcap holds more entries.
TEST(LpdDefaultQueueFile, LprngQueueOfAnotherFile) {
  REQUIRE_SANDBOX();
  harness::FreshEtc();
  std::string install = harness::ScratchDir("install");
  std::string other = harness::ScratchDir("printcap") + "/printcap";
  harness::WriteFile(other, "x:lp=/dev/x:\n");
  harness::WriteFile("/etc/printcap", "a:lp=/dev/a:\nb:lp=/dev/b:\n");
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                         install + "\"/></tessarin>\n");
  std::string config = install + "/printers.cfg";
  harness::WriteFile(
      config,
      "<?xml version=\"1.0\"?>\n<lumivex system=\"lprng\"><option name=\"printcap\" value=\"" +
          other + "\"/></lumivex>\n");
  int rc = harness::RunInChild([&] {
    if (!StartConfiguration(config.c_str(), nullptr, 0, 0, 0, 0)) return 2;
    PrintSystem* d = CurrentPrintSystem();
    d->SetOption("hold-restart", "1");
    lpd_test::MessageCapture capture;
    EXPECT_EQ(d->SetDefaultQueue(d->FindQueue("x")), 0);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Warning: Impossible to change the default queue.\nThe " +
                                       other + " file is not the primary printcap file."});
    EXPECT_EQ(harness::ReadFile(other), "x:lp=/dev/x:\n");
    EXPECT_EQ(d->GetDefaultQueue(), d->FindQueue("a"));
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
