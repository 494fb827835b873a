// Removing the printers whose PPD file has gone, when the print system's
// list of queues is incomplete: its word that a queue does not exist says
// nothing, so such an element stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/printer_lifecycle.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "printsys/print_system.h"
#include "printsys/test_driver.h"

namespace {

class OrphanQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    testing_driver::ResetConfigState();
    harness::FreshEtc();
    testing_driver::UseInstallDir(harness::ScratchDir("install"));
    lumivex::InstallPrintSystemForTesting(3, &driver_);
    lumivex::SelectPrintSystem(3);
  }
  void TearDown() override {
    lumivex::SetQueueListKnown(1);
    testing_driver::ResetConfigState();
    lumivex::FreeSettings();
  }

  testing_driver::TestDriver driver_{3, "BSD LPR"};
};

TEST_F(OrphanQueuesTest, AnUnknownQueueStaysWhileTheQueueListIsIncomplete) {
  // One element whose PPD has gone, one without a PPD; neither queue is
  // listed by the driver.
  const std::string config =
      "<lumivex system=\"bsd\"><printer ppd=\"ppd/C/gone.ppd\" queue=\"gone\"/>"
      "<printer queue=\"stray\"/></lumivex>";
  for (int known : {0, 1}) {
    SCOPED_TRACE(known ? "list known" : "list incomplete");
    lumivex::SetGlobalConfig(testing_driver::ParseXml(config));
    lumivex::SetQueueListKnown(known);
    harness::MessageCapture capture;
    EXPECT_EQ(lumivex::RemoveOrphanQueues(nullptr), known ? 2 : 0);
    EXPECT_TRUE(capture.messages().empty()) << capture.messages()[0];
    const std::string text = testing_driver::DocText(lumivex::GlobalConfig());
    EXPECT_EQ(text.find("queue=\"gone\"") != std::string::npos, !known) << text;
    EXPECT_EQ(text.find("queue=\"stray\"") != std::string::npos, !known) << text;
  }
}

}  // namespace
