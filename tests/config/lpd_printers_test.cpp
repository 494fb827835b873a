// Configured printers and the queues of the real LPD drivers: start-up binds
// them by the driver's name rules, and a queue that the driver releases
// leaves no printer holding it. Each case runs the core in a world of its
// own (harness/lpd_rig.h).
#include <gtest/gtest.h>

#include <string>

#include "config/core.h"
#include "config/printer.h"
#include "harness/lpd_rig.h"
#include "printsys/lpd/lpd_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;
using harness::LpdKind;

namespace {

const char kPrintcap[] = "lp|local:sd=/var/spool/lpd/lp:lp=/dev/null:sh:\n";

class LpdPrinters : public lpd_test::LpdKindTest {
 protected:
  void RunWorld(const std::function<int()>& body) {
    harness::LpdWorldOptions options;
    options.printcap = kPrintcap;
    options.queues = {"lp"};
    options.start_lpd = false;
    int rc = harness::RunInLpdWorld(kind_, options, body);
    EXPECT_EQ(rc, 0) << "the test's world failed";
  }
  // Starts the core on a configuration of the printers given as XML.
  bool StartCore(const std::string& printers) {
    std::string install = harness::ScratchDir("install");
    harness::WriteFile("/etc/tessarin.conf",
                       "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                           install + "\"/></tessarin>\n");
    std::string config = install + "/printers.cfg";
    harness::WriteFile(config, std::string("<?xml version=\"1.0\"?>\n<lumivex system=\"") +
                                   (lprng() ? "lprng" : "bsd") + "\">" + printers + "</lumivex>\n");
    return StartConfiguration(config.c_str(), nullptr, 0, 0, 0, 0) != 0;
  }
  static Printer* PrinterNamed(const char* queue_name) {
    for (Printer* p = FirstPrinter(); p; p = NextPrinter(p))
      if (p->queue_name == queue_name) return p;
    return nullptr;
  }
};

TEST_P(LpdPrinters, StartUpBindsPrintersToQueues) {
  RunWorld([&] {
    lpd_test::MessageCapture capture;
    EXPECT_TRUE(
        StartCore("<printer queue=\"LOCAL\" ppd=\"a.ppd\"/>"
                  "<printer queue=\"lp@localhost\" ppd=\"b.ppd\"/>"
                  "<printer queue=\"nosuch\" ppd=\"c.ppd\"/>"));
    PrintSystem* d = CurrentPrintSystem();
    EXPECT_EQ(d, &lpd_test::Driver(id()));
    Queue* lp = d->FindQueue("lp");
    EXPECT_NE(lp, nullptr);
    if (!lp) return 1;
    for (const char* name : {"LOCAL", "lp@localhost", "nosuch"})
      if (!PrinterNamed(name)) {
        ADD_FAILURE() << "no printer for " << name;
        return 1;
      }
    EXPECT_EQ(PrinterNamed("LOCAL")->queue, lp);
    EXPECT_EQ(PrinterNamed("lp@localhost")->queue, lprng() ? lp : nullptr);
    EXPECT_EQ(PrinterNamed("nosuch")->queue, nullptr);
    return 0;
  });
}

// The driver tells the configuration when queues go away: on a re-read that
// loses an entry, and when the driver closes.
TEST_P(LpdPrinters, ReleasedQueuesLeaveNoPrinterHoldingThem) {
  RunWorld([&] {
    harness::WriteFile("/etc/printcap", "a:lp=/dev/a:\nb:lp=/dev/b:\nc:lp=/dev/c:\n");
    EXPECT_TRUE(
        StartCore("<printer queue=\"a\" ppd=\"a.ppd\"/><printer queue=\"b\" ppd=\"b.ppd\"/>"
                  "<printer queue=\"c\" ppd=\"c.ppd\"/>"));
    PrintSystem* d = CurrentPrintSystem();
    Printer* a = PrinterNamed("a");
    Printer* b = PrinterNamed("b");
    Printer* c = PrinterNamed("c");
    if (!d || !a || !b || !c) return 1;
    EXPECT_NE(a->queue, nullptr);
    Queue* queue_b = b->queue;
    EXPECT_NE(queue_b, nullptr);

    harness::WriteFile("/etc/printcap", "b:lp=/dev/b:\nc:lp=/dev/c:\n");
    d->ReadQueues();
    EXPECT_EQ(a->queue, nullptr);
    EXPECT_EQ(b->queue, queue_b);
    // The orientation words go to a queue that a configured printer uses.
    SetQueueOption(b->queue, "landscape", nullptr);
    EXPECT_STREQ(QueueOptionValue(b->queue, "orientation-requested"), "4");

    d->Close();
    EXPECT_EQ(b->queue, nullptr);
    EXPECT_EQ(c->queue, nullptr);
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdPrinters, ::testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const auto& info) {
                           return std::string(info.param == LpdKind::kLprng ? "Lprng" : "Bsd");
                         });

}  // namespace
