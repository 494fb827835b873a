// Queues made from printcap entries: names, devices, re-reads, lookups,
// default queues and settings.
#include <gtest/gtest.h>
#include <libintl.h>
#include <stdlib.h>

#include <clocale>

#include "harness/run.h"
#include "lpd_test_util.h"
#include "printsys/printcap/printcap.h"
#include "printsys/test_host.h"
#include "runtime/hosts.h"

using namespace lumivex;
using lpd_test::MessageCapture;
using lpd_test::Q;
using lpd_test::StartDriver;

namespace {

class LpdQueues : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    PrintcapSelectFile("/etc/printcap");  // the selection outlives Close
  }
  void TearDown() override {
    if (harness::SandboxActive()) lpd_test::Driver(GetParam()).Close();
  }
};

std::vector<std::string> Names(PrintSystem& d) {
  std::vector<std::string> names;
  for (Queue* q = d.FirstQueue(); q; q = d.NextQueue(q)) names.push_back(d.GetQueueName(q));
  return names;
}

TEST_P(LpdQueues, EntriesBecomeQueues) {
  MessageCapture capture;
  PrintSystem& d = StartDriver(GetParam(),
                               "lp|ps|Main Printer:lp=/dev/lp0:\n"
                               "net:rm=server:rp=lp:\n"
                               "pipe:lp=|/usr/bin/filter:\n"
                               "nul:lp=/dev/null:\n"
                               "at:lp=lp@server:\n"
                               "lp:lp=/dev/other:\n"      // same name again: no queue of its own
                               "bad*name:lp=/dev/lp2:\n"  // no usable name
                               ":lp=/dev/lp3:\n"          // no name at all
                               "nodev:sh:\n"
                               "boolean:lp:\n");
  EXPECT_EQ(Names(d),
            (std::vector<std::string>{"boolean", "nodev", "at", "nul", "pipe", "net", "lp"}));
  EXPECT_EQ(d.CountQueues(nullptr), 7);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Invalid printcap option"});
  EXPECT_STREQ(d.GetQueueDevice(Q(d, "lp")), "/dev/lp0");
  EXPECT_STREQ(d.GetQueueKindText(Q(d, "lp")), "Local");
  EXPECT_EQ(d.IsNetworkQueue(Q(d, "lp")), 0);
  for (const char* remote : {"net", "pipe", "nul", "at"}) {
    EXPECT_EQ(d.IsNetworkQueue(Q(d, remote)), 1) << remote;
    EXPECT_STREQ(d.GetQueueDevice(Q(d, remote)), "Remote") << remote;
  }
  EXPECT_STREQ(d.GetQueueDevice(Q(d, "nodev")), "");
  EXPECT_STREQ(d.GetQueueDevice(nullptr), "None");
  EXPECT_STREQ(d.GetQueueStatusText(Q(d, "lp")), "Enabled / Accepting jobs");
  EXPECT_STREQ(static_cast<LpdQueue*>(Q(d, "lp"))->status.c_str(), "Idle");
  EXPECT_STREQ(d.GetQueueLocation(Q(d, "lp")), "Unavailable");
  EXPECT_STREQ(d.GetQueueName(nullptr), "");
  EXPECT_EQ(d.FindQueue("Main Printer"), d.FindQueue("LP"));
  EXPECT_EQ(d.FindQueue("bad*name"), nullptr);
  EXPECT_EQ(d.FindClass("lp"), nullptr);
  EXPECT_EQ(d.CountQueues(d.FindQueue("lp")), 0);
  int major = -1;
  EXPECT_EQ(d.GetVersion(&major, nullptr, nullptr), 0);
  EXPECT_EQ(major, -1);
}

TEST_P(LpdQueues, ReReadRebindsAndFreesVanishedQueues) {
  PrintSystem& d = StartDriver(GetParam(), "a:lp=/dev/a:\nb:lp=/dev/b:\nc:lp=/dev/c:\n");
  Queue* a = d.FindQueue("a");
  Queue* b = d.FindQueue("b");
  SetQueueOption(b, "copies", "2");
  testing_driver::TestHost host;
  testing_driver::TestHost::Printer& on_a = host.AddPrinter("a", a);
  testing_driver::TestHost::Printer& on_b = host.AddPrinter("b", b);
  harness::WriteFile("/etc/printcap",
                     "b:lp=/dev/b2:\nd:lp=/dev/d:\nb:lp=/dev/dup:\nd:lp=/dev/d2:\n");
  EXPECT_EQ(d.ReadQueues(), 0);
  EXPECT_EQ(d.FindQueue("b"), b);  // the same record, bound to the new entry
  EXPECT_STREQ(d.GetQueueDevice(b), "/dev/b2");
  EXPECT_STREQ(QueueOptionValue(b, "copies"), "2");
  EXPECT_EQ(d.IsValidQueue(a), 0);  // gone, not kept as a nameless record
  EXPECT_EQ(d.FindQueue("a"), nullptr);
  EXPECT_EQ(on_a.queue, nullptr);  // no printer keeps the freed record
  EXPECT_EQ(on_b.queue, b);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"d", "b"}));
  // A queue is counted once and defined by its first entry, new or old.
  EXPECT_EQ(d.CountQueues(nullptr), 2);
  EXPECT_STREQ(d.GetQueueDevice(d.FindQueue("d")), "/dev/d");
  EXPECT_EQ(d.ReadQueues(), 0);
  EXPECT_EQ(d.CountQueues(nullptr), 2);
  EXPECT_EQ(d.FindQueue("b"), b);
}

// An entry that shares its queue with an earlier one of the same name does
// not keep the queue once it is released.
TEST_P(LpdQueues, ReleasedQueueIsForgottenBySharingEntries) {
  PrintSystem& d = StartDriver(GetParam(), "a:lp=/dev/a:\na:lp=/dev/a2:\nb:lp=/dev/b:\n");
  d.ReadQueues();
  auto* a = static_cast<LpdQueue*>(d.FindQueue("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(d.CountQueues(nullptr), 2);
  lpd_test::Lpd(d).FreeQueue(a);
  EXPECT_EQ(d.FindQueue("a"), nullptr);
  EXPECT_EQ(d.CountQueues(nullptr), 1);  // the count is that of the list
  PrintcapEntry* left = PrintcapFirstEntry(PrintcapEtcFirstFile());
  ASSERT_NE(left, nullptr);
  EXPECT_STREQ(PrintcapFirstName(left), "a");
  EXPECT_EQ(PrintcapGetEntryData(left), nullptr);
  EXPECT_EQ(LprngPrintSystem.GetDefaultQueue(), nullptr);
}

TEST_P(LpdQueues, SettingsAndTheirDefaults) {
  MessageCapture capture;
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n", false);
  d.SetOption("lpq", "/opt/lpq");
  d.SetOption("reload", "/etc/init.d/x");
  d.SetOption("printconf", "/usr/sbin/printconf");
  d.SetOption("unknown", "x");
  d.Open(0);
  EXPECT_STREQ(d.GetOption("lpq"), "/opt/lpq");
  EXPECT_STREQ(d.GetOption("lpc"), "/usr/sbin/lpc");
  EXPECT_STREQ(d.GetOption("lpr"), "/usr/bin/lpr");
  EXPECT_STREQ(d.GetOption("lprm"), "/usr/bin/lprm");
  EXPECT_STREQ(d.GetOption("spooldir"), "/var/spool/lpd");
  EXPECT_STREQ(d.GetOption("lpuser"), "lp");
  EXPECT_STREQ(d.GetOption("lpgroup"), "lp");
  EXPECT_EQ(std::string(d.GetOption("server")), GetHostName());
  EXPECT_STREQ(d.GetOption("printcap"), "/etc/printcap");
  EXPECT_STREQ(d.GetOption("printconf"), "/usr/sbin/printconf");
  EXPECT_EQ(d.GetOption("reload"), nullptr);
  EXPECT_EQ(d.GetOption("hold-restart"), nullptr);
  EXPECT_EQ(d.GetOption("unknown"), nullptr);
  EXPECT_EQ(d.GetOption("LPQ"), nullptr);
  // A printcap file that does not exist changes nothing.
  d.SetOption("printcap", "/nowhere/printcap");
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"The specified printcap file does not exist!\n"});
  EXPECT_STREQ(d.GetOption("printcap"), "/etc/printcap");
  // Another file adds its queues to those of /etc/printcap.
  std::string dir = harness::ScratchDir("lpd");
  harness::WriteFile(dir + "/printcap", "extra:lp=/dev/x:\n");
  d.SetOption("printcap", (dir + "/printcap").c_str());
  EXPECT_EQ(std::string(d.GetOption("printcap")), dir + "/printcap");
  EXPECT_EQ(Names(d), (std::vector<std::string>{"extra", "lp"}));
  // Holding restarts back works only after Open, and runs nothing.
  d.SetOption("hold-restart", "1");
  EXPECT_EQ(d.RestartServer(), 0);
  d.Close();
  EXPECT_EQ(d.GetOption("lpq"), nullptr);
  EXPECT_EQ(d.GetOption("printconf"), nullptr);
  EXPECT_EQ(d.FirstQueue(), nullptr);
}

TEST_P(LpdQueues, CommitWithNothingToWriteRestartsNothing) {
  PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n");
  for (auto& q : lpd_test::Lpd(d).state.queues) q->entry = nullptr;
  PrintcapClear();
  d.SetOption("lpc", "/nonexistent/lpc");
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.Commit(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The status text stays within its buffer however long the translations are.
TEST_P(LpdQueues, StatusTextIsBoundedUnderLongTranslations) {
  std::string dir = harness::ScratchDir("catalogue");
  std::string messages = dir + "/C.UTF-8/LC_MESSAGES";
  ASSERT_EQ(harness::Run({.argv = {"mkdir", "-p", messages}}).exit_code, 0);
  const std::string long_text(150, 'D');
  harness::WriteFile(dir + "/lumivex.po", "msgid \"Disabled\"\nmsgstr \"" + long_text +
                                              "\"\nmsgid \"Rejecting jobs\"\nmsgstr \"" +
                                              long_text + "\"\n");
  harness::RunResult made =
      harness::Run({.argv = {"msgfmt", "-o", messages + "/lumivex.mo", dir + "/lumivex.po"}});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  int rc = harness::RunInChild([&] {
    if (!setlocale(LC_ALL, "C.UTF-8")) return 2;
    bindtextdomain("lumivex", dir.c_str());
    textdomain("lumivex");
    if (Translate("Disabled") != long_text) return 3;
    PrintSystem& d = StartDriver(GetParam(), "lp:lp=/dev/lp0:\n");
    auto* q = static_cast<LpdQueue*>(d.FindQueue("lp"));
    q->state = kLpdPrintingDisabled | kLpdSpoolingDisabled;
    std::string text = d.GetQueueStatusText(q);
    return text == long_text.substr(0, 99) ? 0 : 4;
  });
  EXPECT_EQ(rc, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LpdQueues, ::testing::Values(kPrintSystemLprng, kPrintSystemBsd),
                         [](const auto& info) {
                           return std::string(info.param == kPrintSystemLprng ? "Lprng" : "Bsd");
                         });

class LpdNames : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }
  void TearDown() override {
    if (harness::SandboxActive()) LprngPrintSystem.Close();
  }
};

TEST_F(LpdNames, HostPartsUnderLprngAndBsd) {
  const std::string host = GetHostName();
  const std::string printcap =
      "lp:lp=/dev/lp0:\nlp@otherhost:lp=/dev/x:\nq|alias@localhost:lp=/dev/q:\n";
  PrintSystem& l = StartDriver(kPrintSystemLprng, printcap);
  EXPECT_EQ(l.FindQueue("lp@localhost"), l.FindQueue("lp"));
  EXPECT_EQ(l.FindQueue(("lp@" + host).c_str()), l.FindQueue("lp"));
  EXPECT_EQ(l.FindQueue("LP@LOCALHOST"), l.FindQueue("lp"));
  EXPECT_EQ(l.FindQueue("lp@127.0.0.1"), l.FindQueue("lp"));
  ASSERT_NE(l.FindQueue("lp@otherhost"), nullptr);
  EXPECT_NE(l.FindQueue("lp@otherhost"), l.FindQueue("lp"));
  EXPECT_EQ(l.FindQueue("lp@elsewhere"), nullptr);
  EXPECT_EQ(l.FindQueue("alias"), l.FindQueue("q"));
  l.Close();
  PrintSystem& b = StartDriver(kPrintSystemBsd, printcap);
  EXPECT_EQ(b.FindQueue("lp@localhost"), nullptr);
  EXPECT_EQ(b.FindQueue("alias"), nullptr);
  EXPECT_EQ(b.FindQueue("alias@localhost"), b.FindQueue("q"));
  b.Close();
}

TEST_F(LpdNames, DefaultQueues) {
  PrintSystem& l = StartDriver(kPrintSystemLprng, "first:lp=/dev/a:\nlp:lp=/dev/b:\n");
  EXPECT_EQ(l.GetDefaultQueue(), l.FindQueue("first"));
  l.Close();
  PrintSystem& b =
      StartDriver(kPrintSystemBsd, "first:lp=/dev/a:\nlp:lp=/dev/b:\nthird:lp=/dev/c:\n");
  unsetenv("PRINTER");
  EXPECT_EQ(b.GetDefaultQueue(), b.FindQueue("lp"));
  setenv("PRINTER", "third", 1);
  EXPECT_EQ(b.GetDefaultQueue(), b.FindQueue("third"));
  b.Close();
  // A single queue is the default whatever PRINTER says.
  PrintSystem& one = StartDriver(kPrintSystemBsd, "only:lp=/dev/a:\n");
  EXPECT_EQ(one.GetDefaultQueue(), one.FindQueue("only"));
  unsetenv("PRINTER");
  one.Close();
}

}  // namespace
