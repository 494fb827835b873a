// The small operations of LPD queue administration: who may administer, the
// orientation options of queues that configured printers use, priorities.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "harness/run.h"
#include "lpd_test_util.h"
#include "printsys/queue.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

class LpdQueueAdmin : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    harness::WriteFile("/etc/printcap", "lp:lp=/dev/lp0:\nother:lp=/dev/lp1:\n");
    driver_ = SelectPrintSystem(GetParam());
    ASSERT_NE(driver_, nullptr);
    driver_->Init();
    driver_->Open(0);
  }
  void TearDown() override { ReleasePrintSystem(); }
  testing_driver::TestHost host_;
  PrintSystem* driver_ = nullptr;
};

TEST_P(LpdQueueAdmin, OnlyAQueueAConfiguredPrinterUsesTakesTheOrientationWords) {
  host_.AddPrinter("lp");
  Queue* lp = driver_->FindQueue("lp");
  Queue* other = driver_->FindQueue("other");
  ASSERT_NE(lp, nullptr);
  ASSERT_NE(other, nullptr);

  // A false value turns the word round: "nolandscape" is portrait.
  struct Case {
    const char* name;
    const char* value;
    const char* orientation;
  } cases[] = {
      {"landscape", nullptr, "4"}, {"portrait", nullptr, "3"}, {"landscape", "false", "3"},
      {"landscape", "yes", "4"},   {"landscape", "", "4"},     {"portrait", "no", "4"},
      {"portrait", "true", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + (c.value ? c.value : "(none)"));
    SetQueueOption(lp, c.name, c.value);
    EXPECT_EQ(QueueOptionValue(lp, c.name), nullptr);
    EXPECT_STREQ(QueueOptionValue(lp, "orientation-requested"), c.orientation);
  }
  EXPECT_EQ(lp->option_count, 1);
  SetQueueOption(lp, "Landscape", "x");  // exact names only
  EXPECT_STREQ(QueueOptionValue(lp, "Landscape"), "x");

  SetQueueOption(other, "landscape", "y");
  EXPECT_STREQ(QueueOptionValue(other, "landscape"), "y");
  EXPECT_EQ(QueueOptionValue(other, "orientation-requested"), nullptr);
}

TEST_P(LpdQueueAdmin, OnlyRootAdministers) {
  EXPECT_EQ(driver_->IsAdministrator(), 1);
  EXPECT_EQ(harness::RunInChild([&] { return driver_->IsAdministrator(); }, /*as_nobody=*/true), 0);
}

TEST_P(LpdQueueAdmin, PrioritiesMapToClassLettersAndBack) {
  struct Case {
    int value, to_native, expected;
  } cases[] = {
      {50, 1, 'M'},
      {99, 1, 'Y'},
      {0, 1, 'A'},
      {100, 1, 'Z'},
      {'M', 0, 48},
      {'A', 0, 0},
      {'Z', 0, 100},
      {-1, 1, 'A'},  // truncated toward zero
      // Far outside the range: worked without overflow.
      {INT_MAX, 1, 'A' + static_cast<int>(INT_MAX * 25LL / 100)},
      {INT_MIN, 1, 'A' + static_cast<int>(INT_MIN * 25LL / 100)},
      {INT_MAX, 0, INT_MAX},
      {INT_MIN, 0, INT_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver_->MapPriority(c.value, c.to_native), c.expected)
        << c.value << " " << c.to_native;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdQueueAdmin,
                         ::testing::Values(kPrintSystemLprng, kPrintSystemBsd),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == kPrintSystemLprng ? std::string("Lprng")
                                                                  : std::string("Bsd");
                         });

}  // namespace
