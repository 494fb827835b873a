// A queue's options and its PPD's values, saved and restored onto a queue:
// into the user's own choices, where a value equal to the stored one is no
// choice of the user's; or, without a printer, onto the queue alone.
#include "config/option_snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "config/printer_options_fixture.h"
#include "ppd/marking.h"
#include "printsys/queue.h"

namespace {

using printer_options_test::PrinterOptionsTest;

class OptionSnapshotTest : public PrinterOptionsTest {
 protected:
  // lp stores copies 2; the user chose copies 5 and number-up 2. The queue
  // now holds copies 2 (the stored value again), number-up 1 (the built-in
  // default, stored nowhere), a changed sides and a changed Duplex.
  void SaveChangedOptions() {
    Configure(
        "<printer queue=\"lp\"><option name=\"copies\" value=\"2\"/>"
        "<option name=\"sides\" value=\"one-sided\"/></printer>",
        "<printer queue=\"lp\"><option name=\"copies\" value=\"5\"/>"
        "<option name=\"number-up\" value=\"2\"/></printer>");
    ASSERT_TRUE(Ppd());
    ASSERT_STREQ(lumivex::QueueOptionValue(Queue(), "copies"), "5");
    lumivex::SetQueueOption(Queue(), "copies", "2");
    lumivex::SetQueueOption(Queue(), "number-up", "1");
    lumivex::SetQueueOption(Queue(), "sides", "two-sided-long-edge");
    ASSERT_GE(lumivex::PpdMarkOption(Ppd(), "Duplex", "DuplexNoTumble"), 0);
    ASSERT_EQ(lumivex::SaveQueueOptions(Queue()), 1);
  }
};

TEST_F(OptionSnapshotTest, IntoTheUsersChoicesAValueEqualToTheStoredOneIsDropped) {
  SaveChangedOptions();
  const std::string global = GlobalText();
  EXPECT_EQ(lumivex::RestoreQueueOptions(Queue(), 1, 0), 1);
  const std::string user = UserText();
  EXPECT_EQ(user.find("\"copies\""), std::string::npos) << user;
  EXPECT_EQ(user.find("\"number-up\""), std::string::npos) << user;
  EXPECT_NE(user.find("<option name=\"sides\" value=\"two-sided-long-edge\"/>"), std::string::npos)
      << user;
  EXPECT_NE(user.find("<option name=\"Duplex\" value=\"DuplexNoTumble\"/>"), std::string::npos)
      << user;
  EXPECT_EQ(GlobalText(), global);
  EXPECT_EQ(lumivex::RestoreQueueOptions(Queue(), 1, 0), 0);  // used up
}

TEST_F(OptionSnapshotTest, WithoutAPrinterTheQueueAloneTakesThem) {
  SaveChangedOptions();
  const std::string global = GlobalText(), user = UserText();
  lumivex::Queue* other = driver_.QueueNamed("other");
  EXPECT_EQ(lumivex::RestoreQueueOptions(other, 1, 0), 1);
  EXPECT_STREQ(lumivex::QueueOptionValue(other, "copies"), "2");
  EXPECT_STREQ(lumivex::QueueOptionValue(other, "sides"), "two-sided-long-edge");
  EXPECT_STREQ(lumivex::QueueOptionValue(other, "Duplex"), "DuplexNoTumble");
  EXPECT_EQ(GlobalText(), global);
  EXPECT_EQ(UserText(), user);
}

}  // namespace
