// Merging the server's answers into the CUPS queue model, with answers built
// by hand (no server needed).
#include "printsys/cups/cups_refresh_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printsys/test_host.h"
#include "runtime/handles.h"

namespace lumivex {
namespace {

struct PrinterGroup {
  std::string name;
  int state = 3;
  bool accepting = true;
  int type = 0;
  std::string info, location, device_uri, message;
};

void AddText(ipp_t* answer, ipp_tag_t group, ipp_tag_t tag, const char* name,
             const std::string& value) {
  if (!value.empty()) ippAddString(answer, group, tag, name, nullptr, value.c_str());
}

IppRequest PrintersAnswer(const std::vector<PrinterGroup>& printers) {
  IppRequest answer(ippNew());
  ippSetStatusCode(answer.get(), IPP_STATUS_OK);
  ippAddString(answer.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
               "utf-8");
  for (const PrinterGroup& p : printers) {
    ippAddSeparator(answer.get());
    ipp_t* a = answer.get();
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, p.name.c_str());
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", p.state);
    ippAddBoolean(a, IPP_TAG_PRINTER, "printer-is-accepting-jobs", p.accepting);
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", p.type);
    AddText(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", p.info);
    AddText(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", p.location);
    AddText(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", p.message);
    AddText(a, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", p.device_uri);
    std::string uri = "ipp://localhost:631/printers/" + p.name;
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
  }
  return answer;
}

struct ClassGroup {
  std::string name;
  std::vector<std::string> members;
  bool has_members = true;
  std::string info;
};

IppRequest ClassesAnswer(const std::vector<ClassGroup>& classes) {
  IppRequest answer(ippNew());
  ipp_t* a = answer.get();
  for (const ClassGroup& c : classes) {
    ippAddSeparator(a);
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, c.name.c_str());
    std::string uri = "ipp://localhost:631/classes/" + c.name;
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", 1);
    AddText(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", c.info);
    if (c.has_members && !c.members.empty()) {
      std::vector<const char*> names;
      for (const std::string& m : c.members) names.push_back(m.c_str());
      ippAddStrings(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "member-names",
                    static_cast<int>(names.size()), nullptr, names.data());
    }
  }
  return answer;
}

struct JobGroup {
  int id;
  std::string printer;  // job-printer-uri's queue name
  int k_octets = 1;
  std::string name = "job";
};

IppRequest JobsAnswer(const std::vector<JobGroup>& jobs) {
  IppRequest answer(ippNew());
  ipp_t* a = answer.get();
  for (const JobGroup& j : jobs) {
    ippAddSeparator(a);
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", j.id);
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", j.k_octets);
    std::string uri = "ipp://localhost:631/printers/" + j.printer;
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, uri.c_str());
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, "alice");
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, j.name.c_str());
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-priority", 50);
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", 4);
  }
  return answer;
}

std::vector<std::string> Names(const CupsQueueList& list) {
  std::vector<std::string> names;
  for (const auto& q : list) names.push_back(q->name);
  return names;
}

TEST(CupsRefreshAnswers, PrintersAreAddedNewestFirstWithTheirFields) {
  CupsQueueModel model;
  IppRequest answer = PrintersAnswer({{.name = "a",
                                       .state = 4,
                                       .info = "Info A",
                                       .location = "Room 1",
                                       .device_uri = "socket://10.0.0.1",
                                       .message = "busy"},
                                      {.name = "b", .state = 5, .accepting = false}});
  MergePrinters(model, answer.get());
  EXPECT_EQ(Names(model.printers), (std::vector<std::string>{"b", "a"}));
  CupsQueue* a = model.FindQueue("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(a->state, 4);
  EXPECT_TRUE(a->Accepting());
  EXPECT_EQ(a->info, "Info A");
  EXPECT_EQ(a->location, "Room 1");
  EXPECT_EQ(a->device_uri, "socket://10.0.0.1");
  EXPECT_EQ(a->state_message, "busy");
  EXPECT_EQ(a->printer_uri, "ipp://localhost:631/printers/a");
  EXPECT_FALSE(model.FindQueue("b")->Accepting());
}

TEST(CupsRefreshAnswers, RecordsStayTheSameObjectsAndGoneOnesAreLetGoOf) {
  testing_driver::TestHost host;
  CupsQueueModel model;
  MergePrinters(model, PrintersAnswer({{.name = "a", .info = "old"}, {.name = "b"}}).get());
  CupsQueue* a = model.FindQueue("a");
  CupsQueue* b = model.FindQueue("b");
  auto& bound_b = host.AddPrinter("b", b);
  auto& bound_a = host.AddPrinter("a", a);
  // b is deleted elsewhere; a's info changes, its location is not reported.
  MergePrinters(model, PrintersAnswer({{.name = "a", .info = "new"}}).get());
  EXPECT_EQ(model.FindQueue("a"), a);
  EXPECT_EQ(a->info, "new");
  EXPECT_EQ(model.FindQueue("b"), nullptr);
  EXPECT_EQ(model.printers.count(), 1);
  // The configured printer of b stays, without a queue to point into freed memory.
  EXPECT_EQ(bound_b.queue, nullptr);
  EXPECT_EQ(bound_a.queue, a);
  EXPECT_EQ(host.printers.size(), 2u);
}

TEST(CupsRefreshAnswers, APrinterNamedLikeAClassIsIgnoredAndAClassTypeIsNotAdded) {
  CupsQueueModel model;
  MergeClasses(model, ClassesAnswer({{.name = "team", .members = {"a"}}}).get(), nullptr);
  MergePrinters(
      model,
      PrintersAnswer({{.name = "TEAM"}, {.name = "remoteclass", .type = 1}, {.name = "a"}}).get());
  EXPECT_EQ(Names(model.printers), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Names(model.classes), (std::vector<std::string>{"team"}));
}

TEST(CupsRefreshAnswers, AnEmptyAnswerSweepsEveryPrinter) {
  testing_driver::TestHost host;
  CupsQueueModel model;
  MergePrinters(model, PrintersAnswer({{.name = "a"}}).get());
  auto& bound = host.AddPrinter("a", model.FindQueue("a"));
  IppRequest empty(ippNew());
  MergePrinters(model, empty.get());
  EXPECT_TRUE(model.printers.empty());
  EXPECT_EQ(bound.queue, nullptr);
}

TEST(CupsRefreshAnswers, ClassMembersComeInTheAnswersReverseOrder) {
  CupsQueueModel model;
  MergeClasses(model,
               ClassesAnswer({{.name = "c", .members = {"p1", "p2", "p3"}, .info = "Team"}}).get(),
               nullptr);
  CupsQueue* c = model.FindClass("C");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsClass());
  EXPECT_EQ(c->MemberCount(), 3);
  EXPECT_EQ(c->members, (std::vector<std::string>{"p3", "p2", "p1"}));
  EXPECT_EQ(c->info, "Team");
  EXPECT_EQ(c->state, 3);
  EXPECT_TRUE(c->Accepting());
}

TEST(CupsRefreshAnswers, AClassWithoutMemberNamesAsksItsOwnServerAndKeepsMembersWhenItCannot) {
  CupsQueueModel model;
  std::vector<std::string> asked;
  RemoteMembersFn remote =
      [&asked](const std::string& uri) -> std::optional<std::vector<std::string>> {
    asked.push_back(uri);
    if (uri.find("/far") != std::string::npos) return std::vector<std::string>{"x", "y"};
    return std::nullopt;
  };
  MergeClasses(model, ClassesAnswer({{.name = "near", .members = {"p"}}}).get(), remote);
  MergeClasses(
      model,
      ClassesAnswer({{.name = "near", .has_members = false}, {.name = "far", .has_members = false}})
          .get(),
      remote);
  EXPECT_EQ(asked, (std::vector<std::string>{"ipp://localhost:631/classes/near",
                                             "ipp://localhost:631/classes/far"}));
  EXPECT_EQ(model.FindClass("near")->members, (std::vector<std::string>{"p"}));
  EXPECT_EQ(model.FindClass("far")->members, (std::vector<std::string>{"y", "x"}));
}

TEST(CupsRefreshAnswers, AGoneClassIsLetGoOfByAPrinterBoundToIt) {
  testing_driver::TestHost host;
  CupsQueueModel model;
  MergePrinters(model, PrintersAnswer({{.name = "a"}}).get());
  MergeClasses(model, ClassesAnswer({{.name = "team", .members = {"a"}}}).get(), nullptr);
  auto& bound = host.AddPrinter("team", model.FindQueue("team"));
  MergeClasses(model, ClassesAnswer({}).get(), nullptr);
  EXPECT_TRUE(model.classes.empty());
  EXPECT_EQ(bound.queue, nullptr);
  EXPECT_NE(model.FindQueue("a"), nullptr);
}

TEST(CupsRefreshAnswers, JobsGoToTheQueueTheirUriNamesWithSizesInBytes) {
  CupsQueueModel model;
  MergePrinters(model, PrintersAnswer({{.name = "a"}, {.name = "b"}}).get());
  AddJobs(model, nullptr,
          JobsAnswer({{.id = 1, .printer = "a", .k_octets = 3},
                      {.id = 2, .printer = "B", .k_octets = 4 * 1024 * 1024},  // 4 GB
                      {.id = 3, .printer = "nosuch"}})
              .get(),
          {});
  CupsQueue* a = model.FindQueue("a");
  CupsQueue* b = model.FindQueue("b");
  EXPECT_EQ(a->JobCount(), 1);
  EXPECT_EQ(a->jobs.First()->size, 3072);
  EXPECT_EQ(a->jobs.First()->user, "alice");
  EXPECT_EQ(a->jobs.First()->priority, 50);
  EXPECT_EQ(a->jobs.First()->state, 4);
  EXPECT_EQ(a->jobs.First()->queue, a);
  ASSERT_EQ(b->JobCount(), 1);
  EXPECT_EQ(b->jobs.First()->size, 4LL * 1024 * 1024 * 1024);
  EXPECT_EQ(model.FindJob(nullptr, 3), nullptr);
  EXPECT_EQ(model.FindJob(nullptr, 2), b->jobs.First());
}

TEST(CupsRefreshAnswers, SelectionSurvivesByIdAndJobsOfAOneQueueAnswerAreThatQueues) {
  CupsQueueModel model;
  MergePrinters(model, PrintersAnswer({{.name = "a"}}).get());
  MergeClasses(model, ClassesAnswer({{.name = "team", .members = {"a"}}}).get(), nullptr);
  CupsQueue* team = model.FindClass("team");
  IppRequest answer = JobsAnswer(
      {{.id = 7, .printer = "team"}, {.id = 8, .printer = "a"}, {.id = 9, .printer = "a"}});
  AddJobs(model, team, answer.get(), {8, 42});
  EXPECT_EQ(team->JobCount(), 3);
  EXPECT_EQ(team->selected_jobs, 1);
  EXPECT_EQ(team->jobs.Find(8)->selected, 1);
  EXPECT_EQ(model.FindQueue("a")->JobCount(), 0);
  // Newest first: the answer's last job heads the list.
  EXPECT_EQ(team->jobs.First()->id, 9);
  EXPECT_EQ(team->jobs.Next(team->jobs.First())->id, 8);
}

TEST(CupsRefreshAnswers, AttributesWithOtherValueTagsAndOtherGroupsAreNotUsed) {
  CupsQueueModel model;
  IppRequest answer(ippNew());
  ipp_t* a = answer.get();
  ippAddString(a, IPP_TAG_OPERATION, IPP_TAG_NAME, "printer-name", nullptr, "op");
  ippAddSeparator(a);
  ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "p");
  ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-info", nullptr, "wrong tag");
  ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "printer-state", 5);
  MergePrinters(model, a);
  EXPECT_EQ(Names(model.printers), (std::vector<std::string>{"p"}));
  EXPECT_FALSE(model.FindQueue("p")->info.has_value());
  EXPECT_EQ(model.FindQueue("p")->state, 3);
}

TEST(CupsRefreshAnswers, GetJobsAsksForEveryQueueThroughTheServersUri) {
  CupsQueue queue;
  queue.name = "team";
  for (const CupsQueue* q : std::vector<const CupsQueue*>{nullptr, &queue}) {
    IppRequest request(ippNew());
    AddGetJobsAttributes(request.get(), "127.0.0.1", 8631, q);
    ipp_attribute_t* uri = ippFindAttribute(request.get(), "printer-uri", IPP_TAG_URI);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(ippFindAttribute(request.get(), "job-uri", IPP_TAG_ZERO), nullptr);
    EXPECT_STREQ(ippGetString(uri, 0, nullptr),
                 q ? "ipp://127.0.0.1:8631/printers/team" : "ipp://127.0.0.1:8631/");
  }
}

}  // namespace
}  // namespace lumivex
