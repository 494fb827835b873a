// The classes a queue belongs to, listed and joined again (as a copy of the
// queue does) on the private cupsd: the walk over the server's classes and
// their members, and each entry put into its class or its class made anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/core.h"
#include "config/queue_classes.h"
#include "cups_config_fixture.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "printsys/print_system.h"

using namespace lumivex;

namespace {

std::string Summaries(const std::vector<ClassSummary>& classes) {
  std::string text;
  for (const ClassSummary& c : classes)
    text += c.name + "|" + c.description + "|" + c.location + ";";
  return text;
}

// The members of a class as the server now has them, after a fresh read.
std::string Members(PrintSystem* d, const char* name) {
  d->ReadQueues();
  Queue* klass = d->FindClass(name);
  if (!klass) return "(no class)";
  std::vector<std::string> names;
  for (Queue* member = d->FirstMember(klass); member; member = d->NextMember(klass))
    names.push_back(d->GetQueueName(member));
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ",") + n;
  return text;
}

class QueueClassesServer : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_CUPSD(rig_);
    for (const char* queue : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(rig_.AddQueue(queue));
    ASSERT_TRUE(rig_.AddClass("c1", {"a", "b"}));
    ASSERT_TRUE(rig_.AddClass("c2", {"b"}));
    ASSERT_TRUE(rig_.AddClass("c3", {"c", "a"}));
    ASSERT_EQ(rig_.Tool({"lpadmin", "-p", "c1", "-D", "First", "-L", "Hall"}).exit_code, 0);
    ASSERT_EQ(rig_.Tool({"lpadmin", "-p", "c3", "-D", "Third", "-L", "Attic"}).exit_code, 0);
  }
  // Runs body in a child with the core started on the private server.
  int RunCore(const std::function<int(PrintSystem*)>& body) {
    return harness::RunInChild([&] {
      std::string config = config_testing::WriteCupsConfig(rig_.port());
      if (StartConfiguration(config.c_str(), nullptr, 0, 0, 0, 0) == 0) return 10;
      PrintSystem* d = CurrentPrintSystem();
      if (!d || d->id() != kPrintSystemCups) return 11;
      int result = body(d);
      return result ? result : (::testing::Test::HasFailure() ? 12 : 0);
    });
  }

  harness::CupsdRig rig_;
};

// Every class is walked with all its members; the last class found comes
// first in the list.
TEST_F(QueueClassesServer, ListsTheClassesOfAQueueLastFoundFirst) {
  EXPECT_EQ(RunCore([](PrintSystem* d) {
              std::string walk;
              for (Queue* k = d->FirstClass(); k; k = d->NextClass(k))
                walk += std::string(walk.empty() ? "" : ",") + d->GetQueueName(k);
              EXPECT_EQ(walk, "c3,c2,c1");
              EXPECT_EQ(Summaries(ListQueueClasses(d->FindQueue("a"))),
                        "c1|First|Hall;c3|Third|Attic;");
              // cupsd describes a class made without a description by its name.
              EXPECT_EQ(Summaries(ListQueueClasses(d->FindQueue("b"))), "c1|First|Hall;c2|c2|;");
              EXPECT_EQ(Summaries(ListQueueClasses(d->FindQueue("c"))), "c3|Third|Attic;");
              EXPECT_EQ(Summaries(ListQueueClasses(d->FindQueue("d"))), "");
              return 0;
            }),
            0);
}

TEST_F(QueueClassesServer, JoinsExistingClassesAndMakesMissingOnes) {
  EXPECT_EQ(RunCore([](PrintSystem* d) {
              harness::MessageCapture messages;
              EXPECT_EQ(AddQueueToClasses(d->FindQueue("d"), {{"c1", "ignored", "ignored"},
                                                              {"fresh", "New", "Room 9"}}),
                        1);
              EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
              EXPECT_EQ(Members(d, "c1"), "a,b,d");
              EXPECT_EQ(Members(d, "fresh"), "d");
              Queue* fresh = d->FindClass("fresh");
              if (!fresh) return 1;
              EXPECT_STREQ(d->GetQueueDescription(fresh), "New");
              EXPECT_STREQ(d->GetQueueLocation(fresh), "Room 9");
              // The class keeps its own description.
              EXPECT_STREQ(d->GetQueueDescription(d->FindClass("c1")), "First");
              EXPECT_EQ(AddQueueToClasses(d->FindQueue("d"), {}), 0);
              return 0;
            }),
            0);
}

// A failure is reported and gives 0, and the entries after it are still
// done.
TEST_F(QueueClassesServer, FailuresAreReportedAndTheWalkGoesOn) {
  EXPECT_EQ(RunCore([this](PrintSystem* d) {
              harness::MessageCapture messages;
              // "a" names a printer: the server makes no class of that name.
              EXPECT_EQ(AddQueueToClasses(d->FindQueue("d"), {{"a", "", ""}, {"c2", "", ""}}), 0);
              EXPECT_EQ(messages.messages().back(), "Failed to create class 'a' with queue 'd'.");
              EXPECT_EQ(Members(d, "c2"), "b,d");

              // A queue the server has dropped joins no class, old or new.
              Queue* e = d->FindQueue("e");
              if (!e || rig_.Tool({"lpadmin", "-x", "e"}).exit_code != 0) return 1;
              harness::MessageCapture more;
              EXPECT_EQ(AddQueueToClasses(e, {{"c1", "", ""}, {"other", "", ""}}), 0);
              std::vector<std::string> ours;
              for (const std::string& m : more.messages())
                if (m.starts_with("Failed")) ours.push_back(m);
              EXPECT_EQ(ours, (std::vector<std::string>{
                                  "Failed to put queue 'e' in class 'c1'.",
                                  "Failed to create class 'other' with queue 'e'."}));
              EXPECT_EQ(Members(d, "c1"), "a,b");
              EXPECT_EQ(Members(d, "other"), "(no class)");
              return 0;
            }),
            0);
}

}  // namespace
