// A large real site: a private cupsd with 50,000 queues, each with its own
// name, description, location and URI, is read whole at the default
// `timeout`, and again at the next refresh. The queues carry the remote bit
// of printer-type: cupsd's own start-up grows with the square of its local
// queues (each adds its filters to one list that every other walks), some
// eight minutes for 50,000; for the driver a queue is a queue all the same.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "cups_call_fixture.h"
#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "printsys/print_system.h"

using namespace lumivex;

namespace {

constexpr int kQueues = 50000;

std::string Name(int i) {
  char name[16];
  snprintf(name, sizeof name, "q%06d", i);
  return name;
}

std::string SitePrinters() {
  std::string conf;
  for (int i = 0; i < kQueues; ++i) {
    const std::string n = std::to_string(i);
    conf += "<Printer " + Name(i) + ">\nInfo Printer " + n + " on floor " + std::to_string(i % 40) +
            "\nLocation Room " + n + " building " + std::to_string(i / 100) +
            "\nDeviceURI socket://10." + std::to_string(i >> 16 & 255) + "." +
            std::to_string(i >> 8 & 255) + "." + std::to_string(i & 255) +
            ":9100\nType 2\nState Idle\nAccepting Yes\n</Printer>\n";
  }
  return conf;
}

TEST(CupsLargeSite, FiftyThousandQueuesAreReadWholeAtTheDefaultTimeoutAndAgain) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  harness::CupsdRig rig(
      {.printers_conf = SitePrinters(), .quiet = true, .listen_timeout_ms = 240000});
  REQUIRE_CUPSD(rig);
  ResetPrintSystemFailureForTesting();
  SelectPrintSystem(kPrintSystemCups);
  std::unique_ptr<CupsDriver> driver = cups_testing::DriverFor(rig);
  ASSERT_STREQ(driver->GetOption("timeout"), "120");
  harness::MessageCapture messages;

  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(driver->Open(0), 1);
  std::cout << "Open: " << cups_testing::SecondsSince(start) << " s\n";
  EXPECT_FALSE(PrintSystemFailed());
  EXPECT_EQ(QueueListKnown(), 1);
  EXPECT_EQ(driver->CountQueues(nullptr), kQueues);
  for (int i : {0, 1, 24999, kQueues - 1}) {
    SCOPED_TRACE(Name(i));
    Queue* queue = driver->FindQueue(Name(i).c_str());
    ASSERT_TRUE(queue);
    const std::string n = std::to_string(i);
    EXPECT_EQ(driver->GetQueueDescription(queue), "Printer " + n + " on floor " +
                                                      std::to_string(i % 40));
    EXPECT_EQ(driver->GetQueueLocation(queue), "Room " + n + " building " + std::to_string(i / 100));
    EXPECT_EQ(std::string(driver->GetQueueDevice(queue)).rfind("socket://10.", 0), 0u);
  }

  // The next refresh sees what changed meanwhile and keeps every record the
  // server still reports.
  Queue* kept = driver->FindQueue(Name(7).c_str());
  ASSERT_EQ(rig.Tool({"lpadmin", "-x", Name(12345)}).exit_code, 0);
  start = std::chrono::steady_clock::now();
  ASSERT_EQ(driver->ReadQueues(), 1);
  std::cout << "next refresh: " << cups_testing::SecondsSince(start) << " s\n";
  EXPECT_EQ(driver->CountQueues(nullptr), kQueues - 1);
  EXPECT_FALSE(driver->FindQueue(Name(12345).c_str()));
  EXPECT_EQ(driver->FindQueue(Name(7).c_str()), kept);
  EXPECT_EQ(QueueListKnown(), 1);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];

  driver.reset();
  ReleasePrintSystem();
  ResetPrintSystemFailureForTesting();
}

}  // namespace
