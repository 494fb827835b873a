// Start-up under the system "cups": the driver reads the private server's
// printers and classes, and the configured printers bind to them; a queue
// the server drops leaves no printer holding it.
#include <gtest/gtest.h>

#include <string>

#include "config/core.h"
#include "config/printer.h"
#include "cups_config_fixture.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "printsys/print_system.h"

using namespace lumivex;

namespace {

Printer* PrinterNamed(const char* queue_name) {
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p))
    if (p->queue_name == queue_name) return p;
  return nullptr;
}

class CupsQueueBinding : public ::testing::Test {
 protected:
  // Starts the core in a child (its shut-down runs at the child's exit) on
  // a configuration that names the private server and holds `printers`.
  int RunCore(const std::string& printers, const std::function<int()>& body) {
    return harness::RunInChild([&] {
      std::string config = config_testing::WriteCupsConfig(rig_.port(), printers);
      harness::MessageCapture messages;
      if (StartConfiguration(config.c_str(), nullptr, 0, 0, 0, 0) == 0) return 10;
      int result = body();
      if (!messages.messages().empty()) {
        ADD_FAILURE() << messages.messages()[0];
        return 11;
      }
      return result;
    });
  }

  harness::CupsdRig rig_;
};

TEST_F(CupsQueueBinding, ConfiguredPrintersBindToTheServersPrintersAndClasses) {
  REQUIRE_CUPSD(rig_);
  ASSERT_TRUE(rig_.AddQueue("front", {"-D", "Front desk", "-L", "Hall"}));
  ASSERT_TRUE(rig_.AddQueue("back"));
  ASSERT_TRUE(rig_.AddClass("team", {"front", "back"}));
  int rc = RunCore(
      "<printer queue=\"front\" ppd=\"a.ppd\"/><printer queue=\"TEAM\" ppd=\"b.ppd\"/>"
      "<printer queue=\"nosuch\" ppd=\"c.ppd\"/>",
      [] {
        PrintSystem* d = CurrentPrintSystem();
        if (!d || d->id() != kPrintSystemCups) return 1;
        EXPECT_EQ(PrintSystemFailed(), 0);
        EXPECT_EQ(d->CountQueues(nullptr), 2);
        EXPECT_EQ(d->CountClasses(), 1);
        Printer* front = PrinterNamed("front");
        Printer* team = PrinterNamed("TEAM");
        Printer* nosuch = PrinterNamed("nosuch");
        if (!front || !team || !nosuch) return 2;
        EXPECT_EQ(front->queue, d->FindQueue("front"));
        EXPECT_STREQ(d->GetQueueDescription(front->queue), "Front desk");
        EXPECT_STREQ(d->GetQueueLocation(front->queue), "Hall");
        EXPECT_EQ(team->queue, d->FindClass("team"));
        EXPECT_EQ(d->CountMembers(team->queue), 2);
        EXPECT_EQ(nosuch->queue, nullptr);
        return ::testing::Test::HasFailure() ? 3 : 0;
      });
  EXPECT_EQ(rc, 0);
}

TEST_F(CupsQueueBinding, AQueueTheServerDropsLeavesNoPrinterHoldingIt) {
  REQUIRE_CUPSD(rig_);
  ASSERT_TRUE(rig_.AddQueue("stays"));
  ASSERT_TRUE(rig_.AddQueue("goes"));
  ASSERT_TRUE(rig_.AddClass("gonetoo", {"goes"}));
  int rc = RunCore(
      "<printer queue=\"stays\" ppd=\"a.ppd\"/><printer queue=\"goes\" ppd=\"b.ppd\"/>"
      "<printer queue=\"gonetoo\" ppd=\"c.ppd\"/>",
      [this] {
        PrintSystem* d = CurrentPrintSystem();
        if (!PrinterNamed("goes") || !PrinterNamed("goes")->queue ||
            !PrinterNamed("gonetoo")->queue)
          return 1;
        if (rig_.Tool({"lpadmin", "-x", "gonetoo"}).exit_code != 0) return 2;
        if (rig_.Tool({"lpadmin", "-x", "goes"}).exit_code != 0) return 3;
        d->ReadQueues();
        // The printers stay configured, without a queue to point into freed memory.
        Printer* goes = PrinterNamed("goes");
        Printer* gonetoo = PrinterNamed("gonetoo");
        if (!goes || !gonetoo) return 4;
        EXPECT_EQ(goes->queue, nullptr);
        EXPECT_EQ(gonetoo->queue, nullptr);
        EXPECT_EQ(PrinterNamed("stays")->queue, d->FindQueue("stays"));
        return ::testing::Test::HasFailure() ? 5 : 0;
      });
  EXPECT_EQ(rc, 0);
}

}  // namespace
