// Messages reach standard error by default and syslog under LogMessage.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "runtime/messages.h"

namespace {

using lumivex::LogMessage;
using lumivex::Message;
using lumivex::PrintMessage;
using lumivex::SetMessageHandler;

TEST(PrintMessage, AppendsOneNewlineEvenAfterOne) {
  testing::internal::CaptureStderr();
  PrintMessage("No printer specified!\n");
  PrintMessage("value %d of %s", 3, "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No printer specified!\n\nvalue 3 of x\n");
}

std::vector<std::string>* g_seen = nullptr;

int Recording(const char* format, va_list args) {
  char buffer[256];
  vsnprintf(buffer, sizeof(buffer), format, args);
  g_seen->push_back(buffer);
  return 0;
}

TEST(MessageHandler, MessagesGoThroughTheInstalledHandlerAndNoneRestoresTheDefault) {
  std::vector<std::string> seen;
  g_seen = &seen;
  SetMessageHandler(Recording);
  Message("Warning: %s has %d jobs", "q", 2);
  EXPECT_EQ(seen, std::vector<std::string>{"Warning: q has 2 jobs"});

  SetMessageHandler(nullptr);
  testing::internal::CaptureStderr();
  Message("back to stderr");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "back to stderr\n");
  EXPECT_EQ(seen.size(), 1u);
}

TEST(LogMessage, SendsToSyslogAsLumivexLprErrWithPidAndOpensOnce) {
  REQUIRE_SANDBOX();
  harness::SyslogListener listener;
  EXPECT_FALSE(lumivex::SyslogOpened());
  SetMessageHandler(lumivex::LogMessageV);
  Message("ERROR: Unable to open %s", "/dev/ttyX");
  LogMessage("INFO: second\n");
  EXPECT_TRUE(lumivex::SyslogOpened());

  auto first = listener.Next();
  auto second = listener.Next();
  ASSERT_TRUE(first && second);
  for (const auto& record : {*first, *second}) {
    EXPECT_EQ(record.priority, LOG_LPR | LOG_ERR);
    EXPECT_EQ(record.ident, "Lumivex");
    EXPECT_EQ(record.pid, getpid());
  }
  EXPECT_EQ(first->text, "ERROR: Unable to open /dev/ttyX");
  // No newline is added; syslog passes the text as given.
  EXPECT_EQ(second->text, "INFO: second\n");

  lumivex::CloseSyslog();
  EXPECT_FALSE(lumivex::SyslogOpened());
  SetMessageHandler(nullptr);
}

TEST(Translate, ReturnsTheTextWithoutACatalogue) {
  const char* text = "Error: Unable to parse %s\n";
  EXPECT_STREQ(lumivex::Translate(text), text);
}

}  // namespace
