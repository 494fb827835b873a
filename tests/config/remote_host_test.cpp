#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include <string>

#include "config/device_uri_fixture.h"
#include "config/global_options.h"
#include "config/printer_attributes.h"
#include "config/printer_options.h"
#include "harness/sandbox.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "printsys/test_driver.h"
#include "runtime/process.h"
#include "runtime/signals.h"

namespace lumivex {
namespace {

// Whether pid runs: an orphan that has ended may stay a zombie of init.
bool Running(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  if (!harness::FileExists(stat)) return false;
  const std::string text = harness::ReadFile(stat);
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

using RemoteHostKindTest = device_uri_test::DeviceUriTest;

TEST_F(RemoteHostKindTest, HostOfEveryKind) {
  const struct {
    const char* uri;
    const char* host;  // nullptr: none
  } cases[] = {
      {"socket://lp2:9100/", "lp2"},  {"lpd://server/q", "server"}, {"ipp://[::1]/q", "::1"},
      {"netware://nw/q", "nw"},       {"smb://wg/host/s", "host"},  {"usb:/dev/usb/lp0", nullptr},
      {"serial:/dev/ttyS1", nullptr},
  };
  EXPECT_EQ(RemoteHost(printer_), std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    ASSERT_EQ(ParseDeviceURI(printer_, c.uri), 1);
    EXPECT_EQ(RemoteHost(printer_), c.host ? std::optional<std::string>(c.host) : std::nullopt);
  }
}

// An SMB printer looked up by a stand-in nmblookup found on PATH, which
// notes each run in a file.
class RemoteHostTest : public device_uri_test::DeviceUriTest {
 protected:
  void SetUp() override {
    DeviceUriTest::SetUp();
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    InstallSignalHandlers("remote_host_test");
    dir_ = harness::ScratchDir("nmblookup");
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
    driver_.AddTestQueues("p");
    InstallPrintSystemForTesting(3, &driver_);
    SelectPrintSystem(3);
    printer_->queue = driver_.QueueNamed("p");
    ApplyGlobalOption("nmblookup", "nmblookup");
    ASSERT_EQ(ParseDeviceURI(printer_, "smb://wg/office/laser"), 1);
  }
  void TearDown() override {
    if (!old_path_.empty()) setenv("PATH", old_path_.c_str(), 1);
    SetNameLookupTimeoutForTesting(30);
    DeviceUriTest::TearDown();
  }
  // The stand-in: notes its arguments, then runs `body`.
  void StandIn(const std::string& body) {
    harness::WriteFile(dir_ + "/nmblookup",
                       "#!/bin/sh\necho \"$0 $*\" >> " + dir_ + "/runs\n" + body, 0755);
  }
  std::string Runs() const {
    return harness::FileExists(dir_ + "/runs") ? harness::ReadFile(dir_ + "/runs") : "";
  }

  testing_driver::TestDriver driver_{3, "BSD LPR"};
  std::string dir_;
  std::string old_path_;
};

TEST_F(RemoteHostTest, TheFirstLineWithTheHostAndNameTypeZeroGivesTheAddress) {
  StandIn(
      "echo 'querying office on 10.0.0.255'\n"
      "echo '10.0.0.9 other<00>'\n"
      "echo '10.0.0.8 office<20>'\n"
      "echo '  10.0.0.7 office<00>'\n"
      "echo '10.0.0.6 office<00>'\n");
  EXPECT_EQ(RemoteHost(printer_), std::string("10.0.0.7"));
  EXPECT_STREQ(GetPrinterQueueOption(printer_, "lumivex-smb-address"), "10.0.0.7");
  EXPECT_EQ(RemoteHost(printer_), std::string("10.0.0.7"));
  EXPECT_EQ(Runs(), dir_ + "/nmblookup office\n");  // once, with the host
}

TEST_F(RemoteHostTest, NoLineWithNameTypeZeroRemembersTheHost) {
  StandIn("echo 'name_query failed to find name office'\necho '10.0.0.7 office<20>'\n");
  EXPECT_EQ(RemoteHost(printer_), std::string("office"));
  EXPECT_STREQ(GetPrinterQueueOption(printer_, "lumivex-smb-address"), "office");
  EXPECT_EQ(RemoteHost(printer_), std::string("office"));
  EXPECT_EQ(Runs(), dir_ + "/nmblookup office\n");
}

TEST_F(RemoteHostTest, AHangingLookupIsEndedByItsWatcher) {
  SetNameLookupTimeoutForTesting(1);
  SetKillGraceMs(200);
  StandIn("echo 'querying office'\nexec sleep 600\n");
  EXPECT_EQ(RemoteHost(printer_), std::string("office"));
  EXPECT_STREQ(GetPrinterQueueOption(printer_, "lumivex-smb-address"), "office");
  SetKillGraceMs(5000);
}

TEST_F(RemoteHostTest, AHangingChildOfTheLookupDoesNotHoldTheAnswer) {
  SetNameLookupTimeoutForTesting(1);
  SetKillGraceMs(200);
  // The shell is ended; the sleep it started keeps the pipe open.
  StandIn("sleep 3\n");
  EXPECT_EQ(RemoteHost(printer_), std::string("office"));
  SetKillGraceMs(5000);
}

TEST_F(RemoteHostTest, BlankLinesAndCrLfLineEndsDoNotEndTheOutput) {
  const char* const bodies[] = {
      "printf 'querying office on 10.0.0.255\\n\\n\\n10.0.0.7 office<00>\\n'\n",
      "printf 'querying office on 10.0.0.255\\r\\n10.0.0.7 office<00>\\r\\n'\n",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    RemoveQueueOption(printer_->queue, "lumivex-smb-address");
    StandIn(body);
    EXPECT_EQ(RemoteHost(printer_), std::string("10.0.0.7"));
    EXPECT_STREQ(GetPrinterQueueOption(printer_, "lumivex-smb-address"), "10.0.0.7");
  }
}

// A process the lookup started holds the pipe, whether the lookup waits for
// it or has already left: the watcher ends it with the lookup.
TEST_F(RemoteHostTest, WhatTheLookupStartedEndsWithIt) {
  SetNameLookupTimeoutForTesting(1);
  SetKillGraceMs(200);
  const std::string grandchild =
      "sh -c 'echo $$ > " + dir_ + "/gpid; sleep 6; touch " + dir_ + "/survived'";
  const std::string bodies[] = {grandchild + "\n", grandchild + " &\nexit 0\n"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    RemoveQueueOption(printer_->queue, "lumivex-smb-address");
    std::filesystem::remove(dir_ + "/gpid");
    std::filesystem::remove(dir_ + "/survived");
    StandIn(body);
    EXPECT_EQ(RemoteHost(printer_), std::string("office"));
    ASSERT_TRUE(harness::FileExists(dir_ + "/gpid"));
    const pid_t started = std::stoi(harness::ReadFile(dir_ + "/gpid"));
    for (int i = 0; i < 1000 && Running(started); ++i) usleep(10000);
    EXPECT_FALSE(harness::FileExists(dir_ + "/survived"));
  }
  SetKillGraceMs(5000);
}

TEST_F(RemoteHostTest, AFixedAddressOrNoLookupProgramRunsNothing) {
  StandIn("echo '10.0.0.7 office<00>'\n");
  SetPrinterAttr(printer_, "smb_address", "192.168.1.5");
  EXPECT_EQ(RemoteHost(printer_), std::string("192.168.1.5"));
  SetPrinterAttr(printer_, "smb_address", nullptr);
  ApplyGlobalOption("nmblookup", nullptr);
  EXPECT_EQ(RemoteHost(printer_), std::string("office"));
  EXPECT_EQ(Runs(), "");
  EXPECT_EQ(GetPrinterQueueOption(printer_, "lumivex-smb-address"), nullptr);
}

TEST_F(RemoteHostTest, HostileLookupOutput) {
  const struct {
    const char* body;
    std::string answer;
  } cases[] = {
      // An over-long line first, then bytes that are not UTF-8.
      {"head -c 100000 /dev/zero | tr '\\0' x; echo\n"
       "printf '\\351\\377 office<00>\\n'\n",
       "\xe9\xff"},
      // The address is at most 80 characters.
      {"printf '%0100d office<00>\\n' 7\n", std::string(80, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    RemoveQueueOption(printer_->queue, "lumivex-smb-address");
    StandIn(c.body);
    EXPECT_EQ(RemoteHost(printer_), c.answer);
  }
}

// A host the lookup would read as one of its options is never handed to it.
TEST_F(RemoteHostTest, AHostThatLooksLikeAnOptionIsNotLookedUp) {
  StandIn("echo '10.0.0.7 -d10<00>'\n");
  for (const char* host : {"-d10", "--configfile=/tmp/x"}) {
    SCOPED_TRACE(host);
    ASSERT_EQ(SetPrinterAttr(printer_, "smb_host", host), 1);
    EXPECT_EQ(RemoteHost(printer_), std::string(host));
  }
  EXPECT_EQ(Runs(), "");
}

}  // namespace
}  // namespace lumivex
