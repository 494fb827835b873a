// The default queue read from the configuration documents and stored into
// them, through the configuration's host.
#include "printsys/default_queue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "config/config_fixture.h"
#include "harness/sandbox.h"
#include "printsys/default_queue_cases.h"
#include "printsys/test_driver.h"

namespace lumivex {
namespace {

using testing_driver::ChildNamed;
using testing_driver::DocText;
using testing_driver::ParseXml;
using testing_driver::RootOf;
using testing_driver::TestDriver;

class DefaultQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_driver::ResetConfigState();
    driver_.AddTestQueues("a,b,c");
    InstallPrintSystemForTesting(1, &driver_);
    SelectPrintSystem(1);
  }
  void TearDown() override { testing_driver::ResetConfigState(); }
  TestDriver driver_{1, "CUPS"};
};

TEST_F(DefaultQueueTest, ResolutionOrder) {
  for (const default_queue_test::Case& c : default_queue_test::kCases) {
    SCOPED_TRACE(c.name);
    FreeGlobalOptions();
    std::string doc = "<lumivex system=\"cups\">";
    if (c.stored)
      doc += std::string("<option name=\"lumivex-default-printer\" value=\"") + c.stored + "\"/>";
    doc += "</lumivex>";
    SetGlobalConfig(ParseXml(doc));
    SetUserConfig(c.user_config ? ParseXml("<lumivex/>") : nullptr);
    if (c.preferred) ApplyGlobalOption("lumivex-default-printer", c.preferred);
    driver_.default_queue = c.driver_default;
    default_queue_test::ExpectResolved(driver_, c);
  }
}

TEST_F(DefaultQueueTest, SavingNoneChangesNothing) {
  driver_.calls.clear();
  EXPECT_EQ(SaveDefaultQueue(nullptr), 0);
  EXPECT_TRUE(driver_.calls.empty());
  EXPECT_EQ(GetGlobalOption("lumivex-default-printer"), nullptr);
}

TEST_F(DefaultQueueTest, SavingStoresTheUsersChoiceAndTellsTheDriver) {
  REQUIRE_SANDBOX();
  std::string home = harness::ScratchDir("home");
  setenv("HOME", home.c_str(), 1);
  SetGlobalConfig(ParseXml("<lumivex system=\"cups\"/>"));
  SetUserConfig(ParseXml("<lumivex version=\"2.5.6\"/>"));
  driver_.user_default_result = 5;
  driver_.calls.clear();

  EXPECT_EQ(SaveDefaultQueue(driver_.QueueNamed("b")), 5);
  EXPECT_EQ(driver_.calls, (std::vector<std::string>{"SetOption lumivex-default-printer=b",
                                                     "SetUserDefaultQueue b"}));
  EXPECT_STREQ(GetGlobalOption("lumivex-default-printer"), "b");
  EXPECT_EQ(harness::ReadFile(home + "/.tessarinprintrc"),
            "<?xml version=\"1.0\"?>\n"
            "<lumivex version=\"2.5.6\">\n"
            "  <option name=\"lumivex-default-printer\" value=\"b\"/>\n"
            "</lumivex>\n");
  EXPECT_EQ(UserConfigChanged(), 0);
  // The global document is left alone.
  EXPECT_EQ(ChildNamed(RootOf(GlobalConfig()), "option"), nullptr);
}

}  // namespace
}  // namespace lumivex
