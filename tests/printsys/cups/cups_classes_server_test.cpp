// Class administration and the default queue against a private cupsd,
// round-tripped through lpstat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

class CupsClassesServer : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_CUPSD(rig_);
    ResetPrintSystemFailureForTesting();
    SelectPrintSystem(kPrintSystemCups);
    ASSERT_TRUE(rig_.AddQueue("p1"));
    ASSERT_TRUE(rig_.AddQueue("p2"));
    driver_ = cups_testing::DriverFor(rig_);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    ASSERT_EQ(driver_->Open(0), 1);
    p1_ = driver_->FindQueue("p1");
    p2_ = driver_->FindQueue("p2");
    ASSERT_TRUE(p1_ && p2_);
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    driver_.reset();
    ReleasePrintSystem();
    ResetPrintSystemFailureForTesting();
  }
  std::string Lpstat(std::vector<std::string> args) {
    args.insert(args.begin(), "lpstat");
    return rig_.Tool(args).out;
  }
  // The members lpstat lists for the class, in the server's order; none
  // when the server has no such class.
  std::vector<std::string> ServerMembers(const std::string& klass) {
    harness::RunResult result = rig_.Tool({"lpstat", "-c", klass});
    std::vector<std::string> members;
    if (result.exit_code != 0) return {"(no class)"};
    size_t start = 0;
    for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
      if (result.out[start] == '\t')
        members.push_back(result.out.substr(start + 1, end - start - 1));
    return members;
  }
  int WaitAccessLogCount(const std::string& text, int count) {
    for (int i = 0; i < 100 && rig_.AccessLogCount(text) < count; ++i) usleep(50000);
    return rig_.AccessLogCount(text);
  }

  harness::CupsdRig rig_;
  std::unique_ptr<CupsDriver> driver_;
  Queue* p1_ = nullptr;
  Queue* p2_ = nullptr;
};

TEST_F(CupsClassesServer, ClassAdministrationRoundTripsThroughLpstat) {
  harness::MessageCapture messages;
  Queue* team = driver_->CreateClass("team", "The team", "Floor 3", p1_);
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(driver_->FindClass("team"), team);
  EXPECT_EQ(ServerMembers("team"), std::vector<std::string>{"p1"});
  EXPECT_EQ(driver_->AddMember(team, p2_), 1);
  EXPECT_EQ(ServerMembers("team"), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(driver_->CountMembers(team), 2);
  // A refresh reads what the server has: the same record, the same members.
  EXPECT_EQ(driver_->ReadQueues(), 1);
  EXPECT_EQ(driver_->FindClass("team"), team);
  EXPECT_EQ(driver_->GetQueueDescription(team), std::string("The team"));
  EXPECT_EQ(driver_->GetQueueLocation(team), std::string("Floor 3"));
  EXPECT_EQ(driver_->RemoveMember(team, p1_), 1);
  EXPECT_EQ(ServerMembers("team"), std::vector<std::string>{"p2"});
  EXPECT_EQ(driver_->CountMembers(team), 1);
  EXPECT_EQ(driver_->DeleteClass(team), 1);
  EXPECT_EQ(ServerMembers("team"), std::vector<std::string>{"(no class)"});
  EXPECT_EQ(driver_->CountClasses(), 0);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
}

// The server takes a modify request without members and changes nothing:
// the last member goes with the class, as lpadmin -r does it.
TEST_F(CupsClassesServer, RemovingTheLastMemberDeletesTheClassOnTheServer) {
  Queue* solo = driver_->CreateClass("solo", "", "", p1_);
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(driver_->RemoveMember(solo, p1_), 1);
  EXPECT_EQ(ServerMembers("solo"), std::vector<std::string>{"(no class)"});
  EXPECT_EQ(driver_->CountMembers(solo), 0);
  EXPECT_EQ(driver_->FirstMember(solo), nullptr);
  EXPECT_EQ(WaitAccessLogCount("CUPS-Delete-Class successful-ok", 1), 1);
  // The next refresh lets the record go.
  EXPECT_EQ(driver_->ReadQueues(), 1);
  EXPECT_EQ(driver_->FindClass("solo"), nullptr);
}

TEST_F(CupsClassesServer, AMemberIsAddedOnce) {
  Queue* team = driver_->CreateClass("team", nullptr, nullptr, p1_);
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(driver_->AddMember(team, p1_), 1);
  EXPECT_EQ(driver_->CreateClass("team", nullptr, nullptr, p1_), team);
  EXPECT_EQ(driver_->CountMembers(team), 1);
  EXPECT_EQ(ServerMembers("team"), std::vector<std::string>{"p1"});
  // With one member recorded once, removing it empties the class.
  EXPECT_EQ(driver_->RemoveMember(team, p1_), 1);
  EXPECT_EQ(driver_->CountMembers(team), 0);
}

TEST_F(CupsClassesServer, RefusalsAreReportedAndChangeNothing) {
  harness::MessageCapture messages;
  Queue* team = driver_->CreateClass("team", nullptr, nullptr, p1_);
  ASSERT_NE(team, nullptr);
  // A class cannot be a member of a class.
  EXPECT_EQ(driver_->AddMember(team, team), 0);
  EXPECT_EQ(driver_->CountMembers(team), 1);
  EXPECT_EQ(driver_->AddMember(p1_, p2_), 0);      // not a class
  EXPECT_EQ(driver_->RemoveMember(team, p2_), 0);  // not a member
  EXPECT_EQ(driver_->DeleteClass(p1_), 0);
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].rfind("add-class failed: ", 0), 0u) << messages.messages()[0];
  EXPECT_EQ(ServerMembers("team"), std::vector<std::string>{"p1"});
}

TEST_F(CupsClassesServer, DefaultQueueRoundTripsThroughLpstatAndIsStoredOnlyWhenTaken) {
  testing_driver::TestHost host;
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->GetDefaultQueue(), nullptr);  // the server has none yet
  EXPECT_EQ(driver_->SetDefaultQueue(p2_), 1);
  EXPECT_NE(Lpstat({"-d"}).find("system default destination: p2"), std::string::npos);
  EXPECT_EQ(driver_->GetDefaultQueue(), p2_);
  EXPECT_EQ(host.global_options["lumivex-default-printer"], "p2");
  // p1 goes away behind the driver's back: the server refuses it as default.
  ASSERT_EQ(rig_.Tool({"lpadmin", "-x", "p1"}).exit_code, 0);
  EXPECT_EQ(driver_->SetDefaultQueue(p1_), 0);
  EXPECT_EQ(host.global_options["lumivex-default-printer"], "p2");
  EXPECT_EQ(host.stored, std::vector<std::string>{"global lumivex-default-printer=p2"});
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].rfind("set-default failed: ", 0), 0u) << messages.messages()[0];
}

TEST_F(CupsClassesServer, TheEnvironmentChoosesBeforeTheServer) {
  ASSERT_EQ(driver_->SetDefaultQueue(p2_), 1);
  setenv("PRINTER", "p1", 1);
  EXPECT_EQ(driver_->GetDefaultQueue(), p1_);
  setenv("PRINTER", "lp", 1);
  EXPECT_EQ(driver_->GetDefaultQueue(), p2_);
  setenv("LPDEST", "nosuch", 1);
  setenv("PRINTER", "p1", 1);
  EXPECT_EQ(driver_->GetDefaultQueue(), p2_);
  setenv("LPDEST", "P1", 1);
  EXPECT_EQ(driver_->GetDefaultQueue(), p1_);
}

TEST_F(CupsClassesServer, TheUsersDefaultIsSetOnTheConfiguredServer) {
  const std::string home = harness::ScratchDir("home");
  setenv("HOME", home.c_str(), 1);
  driver_->SetOption("lpoptions", "/usr/bin/lpoptions");
  EXPECT_EQ(driver_->SetUserDefaultQueue(p1_), 1);
  EXPECT_NE(harness::ReadFile(home + "/.cups/lpoptions").find("Default p1"), std::string::npos);
  // A queue the server does not have is refused there.
  ASSERT_EQ(rig_.Tool({"lpadmin", "-x", "p2"}).exit_code, 0);
  EXPECT_EQ(driver_->SetUserDefaultQueue(p2_), 0);
}

}  // namespace
