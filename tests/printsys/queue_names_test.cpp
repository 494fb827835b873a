// Names a new queue may be given, with and without printconf in use.
#include <gtest/gtest.h>

#include <string>

#include "harness/message_capture.h"
#include "printsys/printconf/printconf.h"
#include "printsys/queue_names.h"

namespace {

struct NameCase {
  const char* name;
  int valid;
  int valid_under_printconf;
};

constexpr const char* kDigitMessage =
    "RedHat's printconf doesn't allow queue names that start with a number.";

TEST(IsValidQueueName, Table) {
  const NameCase cases[] = {
      {"laser_2+back-up", 1, 1},
      {"lp", 1, 1},
      {"A", 1, 1},
      {"2nd-floor", 1, 0},
      {"9", 1, 0},
      {"", 0, 0},  // names no queue
      {"-lp", 0, 0},
      {"-", 0, 0},
      {"my laser", 0, 0},
      {"laser.2", 0, 0},
      {"a/b", 0, 0},
      {"..", 0, 0},
      {"a%s", 0, 0},
      {"a:b", 0, 0},
      {"caf\xc3\xa9", 0, 0},  // not alphanumeric in the C locale
      {"tab\tname", 0, 0},
      {"new\nline", 0, 0},
  };
  for (bool printconf : {false, true}) {
    lumivex::PrintconfFreePaths();
    if (printconf) lumivex::PrintconfSetPath("printconf-db", "/etc/alchemist/namespace/printconf");
    ASSERT_EQ(lumivex::PrintconfIsActive(), printconf ? 1 : 0);
    for (const NameCase& c : cases) {
      SCOPED_TRACE(std::string(printconf ? "printconf: " : "") + c.name);
      harness::MessageCapture capture;
      EXPECT_EQ(lumivex::IsValidQueueName(c.name), printconf ? c.valid_under_printconf : c.valid);
      const bool refused_for_digit = printconf && c.valid && !c.valid_under_printconf;
      if (refused_for_digit) {
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0], kDigitMessage);
      } else {
        EXPECT_TRUE(capture.messages().empty());
      }
    }
  }
  lumivex::PrintconfFreePaths();
  EXPECT_EQ(lumivex::IsValidQueueName(nullptr), 0);
}

}  // namespace
