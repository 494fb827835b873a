// Every slot of every driver record answers in one of three ways: with what
// its driver does, with the value its driver leaves it at by design, or with
// "<record> <slot> is not available." and the slot's failure value. Nothing
// answers quietly with a neutral value.
//
// Each slot is probed in a child of its own, on a freshly started driver: one
// LPD queue "lp" with one waiting job (12, root, file.txt, 1234 bytes) read
// from a stand-in lpq; lpc and lprm are /bin/true, and restarts are held back
// (so Commit writes the printcap file and reports success). The CUPS driver
// meets no server and a restart program that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/print_system.h"

namespace lumivex {
namespace {

enum class Stage { kSelected, kInitialised, kOpen };
enum class Kind { kBuilt, kByDesign, kNotAvailable };

struct Expect {
  Kind kind;
  std::string answer;
  std::vector<std::string> messages = {};  // what a built slot says on its way
};
Expect Built(std::string answer, std::vector<std::string> messages = {}) {
  return {Kind::kBuilt, std::move(answer), std::move(messages)};
}
Expect ByDesign(std::string answer) { return {Kind::kByDesign, std::move(answer)}; }
Expect NotAvailable(std::string failure) { return {Kind::kNotAvailable, std::move(failure)}; }

struct Env {
  Queue* queue = nullptr;
  Job* job = nullptr;
};

// Answers as text: numbers, 'texts', none, and which record came back.
std::string Int(int value) { return std::to_string(value); }
std::string Text(const char* text) {
  if (!text) return "none";
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}
std::string Of(const Env& env, const Queue* queue) {
  return !queue ? "none" : queue == env.queue ? "queue" : "other queue";
}
std::string Of(const Env& env, const Job* job) {
  return !job ? "none" : job == env.job ? "job" : "other job";
}
std::string Of(const void* p) { return p ? "some" : "none"; }

using Call = std::function<std::string(PrintSystem&, Env&)>;

struct SlotProbe {
  int slot;
  const char* name;
  Stage stage;
  Call call;
  Expect cups;
  Expect lpd;  // LPRng and BSD LPR alike
};

#define VOID_CALL(expr)        \
  [](PrintSystem& d, Env& e) { \
    (void)e;                   \
    expr;                      \
    return std::string("-");   \
  }
#define CALL(expr)             \
  [](PrintSystem& d, Env& e) { \
    (void)e;                   \
    return expr;               \
  }

const std::vector<SlotProbe>& Probes() {
  static const std::vector<SlotProbe> probes = {
      {0, "Init", Stage::kSelected, VOID_CALL(d.Init()), Built("-"), Built("-")},
      {1, "Open", Stage::kInitialised, CALL(Int(d.Open(0))), Built("1"),
       Built("1")},
      {2, "Close", Stage::kOpen, CALL(Int(d.Close())), Built("1"), Built("1")},
      {3, "GetVersion", Stage::kOpen,
       [](PrintSystem& d, Env&) {
         int major = -1, minor = -1, patch = -1;
         int result = d.GetVersion(&major, &minor, &patch);
         return Int(result) + " " + Int(major) + "." + Int(minor) + "." + Int(patch);
       },
       Built("1 2.4.7"), ByDesign("0 -1.-1.-1")},
      {4, "IsAdministrator", Stage::kOpen, CALL(Int(d.IsAdministrator())), Built("0"), Built("1")},
      {5, "RestartServer", Stage::kOpen, CALL(Int(d.RestartServer())), Built("3"), Built("0")},
      {6, "ReadQueues", Stage::kOpen, CALL(Int(d.ReadQueues())), Built("0"), Built("0")},
      {7, "ReadJobs", Stage::kOpen, VOID_CALL(d.ReadJobs(e.queue)), Built("-"), Built("-")},
      {8, "Commit", Stage::kOpen, CALL(Int(d.Commit())), ByDesign("1"), Built("1")},
      {9, "SetOption", Stage::kInitialised, VOID_CALL(d.SetOption("lpr", "/bin/true")), Built("-"), Built("-")},
      {10, "GetOption", Stage::kOpen, CALL(Text(d.GetOption("lpc"))), Built("none"), Built("'/bin/true'")},
      {11, "FirstQueue", Stage::kOpen, CALL(Of(e, d.FirstQueue())), Built("none"), Built("queue")},
      {12, "NextQueue", Stage::kOpen, CALL(Of(e, d.NextQueue(e.queue))), Built("none"), Built("none")},
      {13, "CountQueues", Stage::kOpen, CALL(Int(d.CountQueues(nullptr))), Built("0"), Built("1")},
      {14, "FindQueue", Stage::kOpen, CALL(Of(e, d.FindQueue("LP"))), Built("none"), Built("queue")},
      {15, "FindClass", Stage::kOpen, CALL(Of(e, d.FindClass("lp"))), Built("none"), ByDesign("none")},
      {16, "IsValidQueue", Stage::kOpen, CALL(Int(d.IsValidQueue(e.queue))), Built("0"), Built("1")},
      {17, "CompareQueueName", Stage::kOpen, CALL(Int(d.CompareQueueName(e.queue, "LP"))), Built("1"),
       Built("0")},
      {18, "GetDefaultQueue", Stage::kOpen, CALL(Of(e, d.GetDefaultQueue())), Built("none"),
       Built("queue")},
      {19, "SetDefaultQueue", Stage::kOpen, CALL(Int(d.SetDefaultQueue(e.queue))), Built("0"),
       Built("1")},
      {20, "SetUserDefaultQueue", Stage::kOpen, CALL(Int(d.SetUserDefaultQueue(e.queue))), Built("0"),
       ByDesign("1")},
      {21, "GetQueueStatus", Stage::kOpen, CALL(Int(d.GetQueueStatus(e.queue))), Built("0"), Built("0")},
      {22, "GetQueueStatusText", Stage::kOpen, CALL(Text(d.GetQueueStatusText(e.queue))), Built("'Unknown'"),
       Built("'Enabled / Accepting jobs'")},
      {23, "GetQueueLocation", Stage::kOpen, CALL(Text(d.GetQueueLocation(e.queue))), Built("'Unknown'"),
       Built("'Unavailable'")},
      {24, "GetQueueDescription", Stage::kOpen, CALL(Text(d.GetQueueDescription(e.queue))), Built("'Unknown'"),
       Built("'Unavailable'")},
      {25, "GetQueueDevice", Stage::kOpen, CALL(Text(d.GetQueueDevice(e.queue))), Built("'Unknown'"),
       Built("'/dev/lp0'")},
      {26, "GetQueueKindText", Stage::kOpen, CALL(Text(d.GetQueueKindText(e.queue))), Built("'Unknown'"),
       Built("'Local'")},
      {27, "GetQueueName", Stage::kOpen, CALL(Text(d.GetQueueName(e.queue))), Built("''"), Built("'lp'")},
      {28, "IsNetworkQueue", Stage::kOpen, CALL(Int(d.IsNetworkQueue(e.queue))), Built("0"), Built("0")},
      {29, "FirstClass", Stage::kOpen, CALL(Of(e, d.FirstClass())), Built("none"), ByDesign("none")},
      {30, "NextClass", Stage::kOpen, CALL(Of(e, d.NextClass(e.queue))), Built("none"), ByDesign("none")},
      {31, "CountClasses", Stage::kOpen, CALL(Int(d.CountClasses())), Built("0"), ByDesign("0")},
      {32, "IsClass", Stage::kOpen, CALL(Int(d.IsClass(e.queue))), Built("0"), ByDesign("0")},
      {33, "FirstMember", Stage::kOpen, CALL(Of(e, d.FirstMember(e.queue))), Built("none"),
       ByDesign("none")},
      {34, "NextMember", Stage::kOpen, CALL(Of(e, d.NextMember(e.queue))), Built("none"),
       ByDesign("none")},
      {35, "CountMembers", Stage::kOpen, CALL(Int(d.CountMembers(e.queue))), Built("0"), ByDesign("0")},
      {36, "FindMember", Stage::kOpen, CALL(Of(e, d.FindMember(e.queue, "lp"))), Built("none"),
       ByDesign("none")},
      {37, "AddMember", Stage::kOpen, CALL(Int(d.AddMember(e.queue, e.queue))), Built("0"), ByDesign("0")},
      {38, "RemoveMember", Stage::kOpen, CALL(Int(d.RemoveMember(e.queue, e.queue))), Built("0"),
       ByDesign("0")},
      {39, "CreateClass", Stage::kOpen, CALL(Of(e, d.CreateClass("c", "info", "room", e.queue))),
       Built("none"), ByDesign("none")},
      {40, "DeleteClass", Stage::kOpen, CALL(Int(d.DeleteClass(e.queue))), Built("0"), ByDesign("0")},
      {41, "GetQueuePPD", Stage::kOpen, CALL(Of(d.GetQueuePPD(e.queue))), Built("none"), ByDesign("none")},
      {42, "CountAliases", Stage::kOpen, CALL(Int(d.CountAliases(e.queue))), ByDesign("0"), Built("1")},
      {43, "GetAlias", Stage::kOpen, CALL(Text(d.GetAlias(e.queue, 0))), ByDesign("none"), Built("'lp'")},
      {44, "AddAlias", Stage::kOpen, CALL(Int(d.AddAlias(e.queue, "alias", 0))), ByDesign("0"),
       Built("1")},
      {45, "RemoveAlias", Stage::kOpen, CALL(Int(d.RemoveAlias(e.queue, "lp"))), ByDesign("0"), Built("1")},
      {46, "RenameAlias", Stage::kOpen, CALL(Int(d.RenameAlias(e.queue, "lp", "new"))), ByDesign("0"),
       Built("1")},
      {47, "CountJobs", Stage::kOpen, CALL(Int(d.CountJobs(e.queue))), Built("0"), Built("1")},
      {48, "FindJob", Stage::kOpen, CALL(Of(e, d.FindJob(nullptr, 12))), Built("none"), Built("job")},
      {49, "FirstJob", Stage::kOpen, CALL(Of(e, d.FirstJob(e.queue))), Built("none"), Built("job")},
      {50, "NextJob", Stage::kOpen, CALL(Of(e, d.NextJob(e.job))), Built("none"), Built("none")},
      {51, "GetJobName", Stage::kOpen, CALL(Text(d.GetJobName(e.job))), Built("''"), Built("'file.txt'")},
      {52, "GetJobUser", Stage::kOpen, CALL(Text(d.GetJobUser(e.job))), Built("''"), Built("'root'")},
      {53, "GetJobStateText", Stage::kOpen, CALL(Text(d.GetJobStateText(e.job))), Built("''"),
       Built("'Queued'")},
      {54, "GetJobId", Stage::kOpen, CALL(Int(d.GetJobId(e.job))), Built("0"), Built("12")},
      {55, "GetJobSize", Stage::kOpen, CALL(Int(d.GetJobSize(e.job))), Built("0"), Built("1234")},
      {56, "GetJobPriority", Stage::kOpen, CALL(Int(d.GetJobPriority(e.job))), Built("0"), Built("48")},
      {57, "IsJobActive", Stage::kOpen, CALL(Int(d.IsJobActive(e.job))), Built("0"), Built("0")},
      {58, "GetQueueOfJob", Stage::kOpen, CALL(Of(e, d.GetQueueOfJob(e.job))), Built("none"),
       Built("queue")},
      {59, "CancelJob", Stage::kOpen, CALL(Int(d.CancelJob(e.job))), Built("0"), Built("1")},
      {60, "HoldJob", Stage::kOpen, CALL(Int(d.HoldJob(e.job))), Built("0"), Built("1")},
      {61, "ReleaseJob", Stage::kOpen, CALL(Int(d.ReleaseJob(e.job))), Built("0"), Built("1")},
      {62, "StartQueue", Stage::kOpen, CALL(Int(d.StartQueue(e.queue))), Built("0"), Built("1")},
      {63, "StopQueue", Stage::kOpen, CALL(Int(d.StopQueue(e.queue))), Built("0"), Built("1")},
      {64, "IsQueueStopped", Stage::kOpen, CALL(Int(d.IsQueueStopped(e.queue))), Built("0"), Built("0")},
      {65, "RejectJobs", Stage::kOpen, CALL(Int(d.RejectJobs(e.queue))), Built("0"), Built("1")},
      {66, "AcceptJobs", Stage::kOpen, CALL(Int(d.AcceptJobs(e.queue))), Built("0"), Built("1")},
      {67, "IsRejectingJobs", Stage::kOpen, CALL(Int(d.IsRejectingJobs(e.queue))), Built("0"),
       Built("0")},
      {68, "MoveJob", Stage::kOpen, CALL(Int(d.MoveJob(e.queue, e.job))), Built("0"), Built("1")},
      {69, "OpenJobInput", Stage::kOpen,
       [](PrintSystem& d, Env&) {
         char arg0[] = "serialprint";
         char* argv[] = {arg0, nullptr};
         char path[4096] = "";
         cups_file_t* input = d.OpenJobInput(1, argv, path, sizeof path);
         return std::string(!input ? "none" : input == cupsFileStdin() ? "standard input" : "a file");
       },
       ByDesign("none"), Built("standard input")},
      {70, "SubmitJob", Stage::kOpen, CALL(Int(d.SubmitJob(e.queue, "/etc/hosts", nullptr, 1, 50))),
       Built("0"), NotAvailable("0")},
      {71, "SetUserOptions", Stage::kOpen, CALL(Int(d.SetUserOptions(e.queue, 0, nullptr))), Built("0"),
       ByDesign("0")},
      // Raw to a remote lpd, so that no filter of the suite is needed.
      {72, "AddQueue", Stage::kOpen,
       CALL(Of(e, d.AddQueue("new", "info", "lpd://printer/q", "room", nullptr, "PS", 1, 0))),
       Built("none"), Built("other queue")},
      {73, "UpdateQueueDefaults", Stage::kOpen, CALL(Int(d.UpdateQueueDefaults(nullptr))), Built("0"),
       ByDesign("1")},
      {74, "RewriteFilters", Stage::kOpen, CALL(Int(d.RewriteFilters())), ByDesign("0"), Built("1")},
      {75, "DeleteQueue", Stage::kOpen, CALL(Int(d.DeleteQueue(e.queue))), Built("0"), Built("1")},
      {76, "GetBannerDir", Stage::kOpen, CALL(Text(d.GetBannerDir())), Built("'/tmp/probe-cupsroot/share/cups/banners'"), ByDesign("none")},
      // No configured printer uses the queue, so LPD stores the option as it is.
      {77, "FilterQueueOption", Stage::kOpen, CALL(Int(d.FilterQueueOption(e.queue, "landscape", nullptr))),
       Built("0"), Built("1")},
      {78, "MapPriority", Stage::kOpen, CALL(Int(d.MapPriority(50, 1))), ByDesign("50"), Built("77")},  // 'M'
  };
  return probes;
}

#undef VOID_CALL
#undef CALL

const char kLprngLpq[] =
    " Rank   Owner/ID               Pr/Class Job Files                 Size Time\n"
    "1      root@localhost+12            M    12 file.txt               1234 10:00:00\n";
const char kBsdLpq[] =
    "Rank   Owner      Job  Files                                 Total Size\n"
    "1st    root       12   file.txt                              1234 bytes\n";

// The CUPS driver's installation: stand-ins for cups-config and the restart program.
std::string CupsRoot() { return "/tmp/probe-cupsroot"; }

// Brings the selected driver to the stage, with the queue and job found.
Env Prepare(PrintSystem& d, Stage stage, const std::string& lpq) {
  Env env;
  if (stage == Stage::kSelected) return env;
  d.Init();
  d.SetOption("lpc", "/bin/true");
  d.SetOption("lprm", "/bin/true");
  d.SetOption("lpq", lpq.c_str());
  d.SetOption("spooldir", harness::ScratchDir("spool").c_str());
  if (d.id() == kPrintSystemCups) {
    // A server that is not there, a stand-in cups-config, and a restart
    // program that fails at once (exit status 3).
    d.SetOption("port", "1");
    d.SetOption("cupsroot", CupsRoot().c_str());
    d.SetOption("restart", (CupsRoot() + "/restart").c_str());
    TheCupsDriver().SetRestartPauseForTesting(0);
  }
  if (stage == Stage::kInitialised) return env;
  d.Open(0);
  d.SetOption("hold-restart", "1");
  env.queue = d.FindQueue("lp");
  if (env.queue) d.ReadJobs(env.queue);
  env.job = d.FindJob(env.queue, 12);
  return env;
}

struct Answer {
  std::string value;
  std::vector<std::string> messages;
};

// Runs one probe in a child, so that every slot meets a fresh driver and
// nothing a slot changes (the job input handed out, a stopped queue) leaks
// into the next.
Answer Probe(int id, const SlotProbe& probe, const std::string& lpq) {
  const std::string out = harness::ScratchDir("probe") + "/answer";
  int rc = harness::RunInChild([&] {
    PrintSystem* d = SelectPrintSystem(id);
    if (!d) return 2;
    std::string text;
    Env env;
    {
      harness::MessageCapture setting_up;  // what the stages say is not probed here
      env = Prepare(*d, probe.stage, lpq);
    }
    {
      harness::MessageCapture capture;
      text = probe.call(*d, env);
      for (const std::string& message : capture.messages()) text += '\x1e' + message;
    }
    harness::WriteFile(out, text);
    return 0;
  });
  Answer answer;
  if (rc != 0) {
    answer.value = "child failed: " + std::to_string(rc);
    return answer;
  }
  const std::string text = harness::ReadFile(out);
  size_t end = text.find('\x1e');
  answer.value = text.substr(0, end);
  while (end != std::string::npos) {
    const size_t start = end + 1;
    end = text.find('\x1e', start);
    answer.messages.push_back(text.substr(start, end == std::string::npos ? end : end - start));
  }
  return answer;
}

TEST(SlotProbeTable, HoldsEverySlotOnceInSlotOrder) {
  const auto& probes = Probes();
  ASSERT_EQ(probes.size(), 79u);
  std::set<std::string> names;
  for (size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(probes[i].slot, static_cast<int>(i));
    EXPECT_TRUE(names.insert(probes[i].name).second) << probes[i].name;
  }
}

class SlotProbeTest : public testing::TestWithParam<int> {};

TEST_P(SlotProbeTest, EverySlotAnswersWithItsBehaviourItsDesignOrNotAvailable) {
  REQUIRE_SANDBOX();
  const int id = GetParam();
  harness::FreshEtc();
  harness::WriteFile("/etc/printcap", "lp:lp=/dev/lp0:\n");
  const std::string lpq = harness::ScratchDir("lpq") + "/lpq";
  harness::WriteFile(lpq,
                     std::string("#!/bin/sh\ncat <<'EOF'\n") +
                         (id == kPrintSystemLprng ? kLprngLpq : kBsdLpq) + "EOF\n",
                     0755);
  const std::string record = id == kPrintSystemCups    ? "CUPS"
                             : id == kPrintSystemLprng ? "LPRng"
                                                       : "BSD LPR";
  std::filesystem::create_directories(CupsRoot() + "/bin");
  harness::WriteFile(CupsRoot() + "/bin/cups-config", "#!/bin/sh\necho 2.4.7\n", 0755);
  harness::WriteFile(CupsRoot() + "/restart", "#!/bin/sh\nexit 3\n", 0755);
  for (const SlotProbe& probe : Probes()) {
    SCOPED_TRACE(testing::Message() << "slot " << probe.slot << " " << probe.name);
    const Expect& expect = id == kPrintSystemCups ? probe.cups : probe.lpd;
    const Answer answer = Probe(id, probe, lpq);
    EXPECT_EQ(answer.value, expect.answer);
    std::vector<std::string> messages = expect.messages;
    if (expect.kind == Kind::kNotAvailable)
      messages.push_back(record + " " + probe.name + " is not available.");
    EXPECT_EQ(answer.messages, messages);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, SlotProbeTest,
                         testing::Values(kPrintSystemCups, kPrintSystemLprng, kPrintSystemBsd),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == kPrintSystemCups    ? std::string("Cups")
                                  : info.param == kPrintSystemLprng ? std::string("Lprng")
                                                                    : std::string("Bsd");
                         });

}  // namespace
}  // namespace lumivex
