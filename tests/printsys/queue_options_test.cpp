#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "printsys/test_driver.h"

namespace lumivex {
namespace {

using testing_driver::TestDriver;

std::vector<std::string> Names(Queue& queue) {
  std::vector<std::string> names;
  for (QueueOption* option = FirstQueueOption(&queue); option; option = NextQueueOption(option))
    names.push_back(option->name + "=" + (option->value ? *option->value : "(none)"));
  return names;
}

class QueueOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPrintSystemForTesting(2, &driver_);
    SelectPrintSystem(2);
  }
  void TearDown() override {
    ReleasePrintSystem();
    InstallPrintSystemForTesting(2, nullptr);
  }
  TestDriver driver_{2, "LPRng"};
  Queue queue_;
};

TEST_F(QueueOptionsTest, NewestFirstAndReplacedInPlaceWithoutRegardToCase) {
  SetQueueOption(&queue_, "Number-Up", "2");
  SetQueueOption(&queue_, "raw", nullptr);
  SetQueueOption(&queue_, "job-sheets", "none");
  EXPECT_EQ(Names(queue_),
            (std::vector<std::string>{"job-sheets=none", "raw=(none)", "Number-Up=2"}));
  EXPECT_EQ(queue_.option_count, 3);

  driver_.calls.clear();
  SetQueueOption(&queue_, "NUMBER-UP", "4");  // the driver is not asked again
  EXPECT_TRUE(driver_.calls.empty());
  EXPECT_EQ(Names(queue_),
            (std::vector<std::string>{"job-sheets=none", "raw=(none)", "Number-Up=4"}));
  EXPECT_STREQ(QueueOptionValue(&queue_, "number-up"), "4");
  EXPECT_EQ(queue_.option_count, 3);
}

TEST_F(QueueOptionsTest, ValueLookupGivesNoneForMissingAndValueless) {
  SetQueueOption(&queue_, "raw", nullptr);
  EXPECT_EQ(QueueOptionValue(&queue_, "raw"), nullptr);
  EXPECT_EQ(QueueOptionValue(&queue_, "missing"), nullptr);
  EXPECT_EQ(QueueOptionValue(nullptr, "raw"), nullptr);
  EXPECT_EQ(QueueOptionFlags(FirstQueueOption(&queue_)), 0u);
  EXPECT_EQ(QueueOptionFlags(nullptr), 0u);
  SetQueueOption(nullptr, "x", "y");  // no queue: nothing
}

TEST_F(QueueOptionsTest, DriverTakesOrientationWords) {
  SetQueueOption(&queue_, "landscape", nullptr);
  EXPECT_EQ(QueueOptionValue(&queue_, "landscape"), nullptr);
  EXPECT_STREQ(QueueOptionValue(&queue_, "orientation-requested"), "4");
  SetQueueOption(&queue_, "portrait", nullptr);
  EXPECT_STREQ(QueueOptionValue(&queue_, "orientation-requested"), "3");
  EXPECT_EQ(Names(queue_), std::vector<std::string>{"orientation-requested=3"});
  EXPECT_EQ(queue_.option_count, 1);
}

TEST_F(QueueOptionsTest, AddDoesNotLookForAnExistingOption) {
  AddQueueOption(&queue_, "copies", "1");
  AddQueueOption(&queue_, "copies", "2");
  EXPECT_EQ(queue_.option_count, 2);
  EXPECT_STREQ(QueueOptionValue(&queue_, "copies"), "2");
}

TEST_F(QueueOptionsTest, RemoveAndClear) {
  SetQueueOption(&queue_, "a", "1");
  SetQueueOption(&queue_, "b", "2");
  SetQueueOption(&queue_, "c", "3");
  RemoveQueueOption(&queue_, "missing");
  EXPECT_EQ(queue_.option_count, 3);
  RemoveQueueOption(&queue_, "B");
  EXPECT_EQ(Names(queue_), (std::vector<std::string>{"c=3", "a=1"}));
  EXPECT_EQ(queue_.option_count, 2);
  RemoveQueueOption(nullptr, "a");
  ClearQueueOptions(&queue_);
  EXPECT_EQ(FirstQueueOption(&queue_), nullptr);
  EXPECT_EQ(queue_.option_count, 0);
}

// Lookups find the newest option of a name; once it is removed, an older one
// of the same name (in any case) is found again, and after a clear none.
TEST_F(QueueOptionsTest, RemovingTheNewestOfTwoFindsTheOlder) {
  AddQueueOption(&queue_, "Copies", "1");
  AddQueueOption(&queue_, "other", "x");
  AddQueueOption(&queue_, "COPIES", "2");
  EXPECT_STREQ(QueueOptionValue(&queue_, "copies"), "2");
  RemoveQueueOption(&queue_, "cOpIeS");
  EXPECT_STREQ(QueueOptionValue(&queue_, "copies"), "1");
  SetQueueOption(&queue_, "copies", "3");
  EXPECT_EQ(Names(queue_), (std::vector<std::string>{"other=x", "Copies=3"}));
  RemoveQueueOption(&queue_, "copies");
  EXPECT_EQ(QueueOptionValue(&queue_, "copies"), nullptr);
  EXPECT_STREQ(QueueOptionValue(&queue_, "OTHER"), "x");
  ClearQueueOptions(&queue_);
  EXPECT_EQ(QueueOptionValue(&queue_, "other"), nullptr);
  SetQueueOption(&queue_, "other", "y");
  EXPECT_EQ(Names(queue_), std::vector<std::string>{"other=y"});
}

TEST(QueueOptionList, LongListIsReleasedWithoutDeepRecursion) {
  auto queue = std::make_unique<Queue>();
  for (int i = 0; i < 300000; ++i) AddQueueOption(queue.get(), "x", "y");
  EXPECT_EQ(queue->option_count, 300000);
  queue.reset();
}

}  // namespace
}  // namespace lumivex
