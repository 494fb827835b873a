// The default queue as the print-system layer resolves it from what its host
// answers; the configuration's own answers are tested with the configuration.
#include "printsys/default_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printsys/default_queue_cases.h"
#include "printsys/test_driver.h"
#include "printsys/test_host.h"

namespace lumivex {
namespace {

using testing_driver::TestDriver;
using testing_driver::TestHost;

class DefaultQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.AddTestQueues("a,b,c");
    InstallPrintSystemForTesting(1, &driver_);
    SelectPrintSystem(1);
  }
  void TearDown() override {
    ReleasePrintSystem();
    InstallPrintSystemForTesting(1, nullptr);
  }
  TestDriver driver_{1, "CUPS"};
  TestHost host_;
};

TEST_F(DefaultQueueTest, ResolutionOrder) {
  for (const default_queue_test::Case& c : default_queue_test::kCases) {
    SCOPED_TRACE(c.name);
    host_.global_options.clear();
    host_.stored_options.clear();
    if (c.preferred) host_.global_options["lumivex-default-printer"] = c.preferred;
    if (c.stored) host_.stored_options["lumivex-default-printer"] = c.stored;
    host_.user_config = c.user_config;
    driver_.default_queue = c.driver_default;
    default_queue_test::ExpectResolved(driver_, c);
  }
}

TEST_F(DefaultQueueTest, WithoutAHostOnlyTheDriverAnswers) {
  host_.global_options["lumivex-default-printer"] = "b";
  SetPrintSystemHost(nullptr);
  driver_.default_queue = "c";
  Queue* queue = ResolveDefaultQueue();
  ASSERT_NE(queue, nullptr);
  EXPECT_STREQ(driver_.GetQueueName(queue), "c");
  // Saving tells the driver; there is nothing to store into.
  driver_.calls.clear();
  EXPECT_EQ(SaveDefaultQueue(queue), 1);
  EXPECT_EQ(driver_.calls, std::vector<std::string>{"SetUserDefaultQueue c"});
  SetPrintSystemHost(&host_);
  EXPECT_TRUE(host_.stored.empty());
}

TEST_F(DefaultQueueTest, SavingStoresTheUsersChoiceThenTellsTheDriver) {
  driver_.user_default_result = 5;
  EXPECT_EQ(SaveDefaultQueue(nullptr), 0);
  EXPECT_TRUE(host_.stored.empty());
  EXPECT_EQ(SaveDefaultQueue(driver_.QueueNamed("b")), 5);
  EXPECT_EQ(host_.stored, std::vector<std::string>{"user lumivex-default-printer=b"});
  EXPECT_EQ(driver_.calls.back(), "SetUserDefaultQueue b");
}

}  // namespace
}  // namespace lumivex
