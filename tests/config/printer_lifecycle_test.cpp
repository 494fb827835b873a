// Creating, copying, renaming, deleting and pruning printers with the
// recording test driver: the saved configuration, the records and the calls
// the driver receives.
#include "config/printer_lifecycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/printer_attributes.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "ppd/marking_fixture.h"
#include "printsys/queue.h"
#include "printsys/test_driver.h"
#include "runtime/settings.h"

namespace {

using harness::MessageCapture;
using testing_driver::TestQueue;

std::string Text(const char* text) { return text ? text : "(none)"; }

// The test driver with the administration operations recorded.
class AdminDriver : public testing_driver::TestDriver {
 public:
  using TestDriver::TestDriver;
  int add_result = 1;
  int delete_result = 1;
  int rename_result = 1;

  lumivex::Queue* AddQueue(const char* name, const char* info, const char* uri,
                           const char* location, const char* ppd, const char* pdl, int raw,
                           int separate) override {
    calls.push_back("AddQueue " + Text(name) + "|" + Text(info) + "|" + Text(uri) + "|" +
                    Text(location) + "|" + Text(ppd) + "|" + Text(pdl) + "|" + std::to_string(raw) +
                    "|" + std::to_string(separate));
    if (!add_result) return nullptr;
    AddTestQueue(name);
    return QueueNamed(name);
  }
  int DeleteQueue(lumivex::Queue* queue) override {
    std::string name = GetQueueName(queue);
    calls.push_back("DeleteQueue " + name);
    if (delete_result) DropQueue(name);
    return delete_result;
  }
  void ReadJobs(lumivex::Queue* queue) override {
    calls.push_back(std::string("ReadJobs ") + (queue ? GetQueueName(queue) : "(none)"));
  }
  int RenameAlias(lumivex::Queue* queue, const char* old_name, const char* new_name) override {
    calls.push_back("RenameAlias " + Text(old_name) + "|" + Text(new_name));
    if (rename_result) static_cast<TestQueue*>(queue)->name = new_name;
    return rename_result;
  }
  int RestartServer() override {
    calls.push_back("RestartServer");
    return 0;
  }
  const char* GetQueueDescription(lumivex::Queue* queue) override {
    return queue ? "described" : "";
  }
  // Only the administration calls, in order.
  std::vector<std::string> AdminCalls() const {
    std::vector<std::string> admin;
    for (const std::string& call : calls)
      if (!call.starts_with("FindQueue") && !call.starts_with("FilterQueueOption"))
        admin.push_back(call);
    return admin;
  }
};

constexpr const char* kXmlHead = "<?xml version=\"1.0\"?>\n";

class PrinterLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    testing_driver::ResetConfigState();
    harness::FreshEtc();
    install_ = harness::ScratchDir("install");
    UseInstallDir(install_);
    std::filesystem::create_directories(install_ + "/ppd/C");
    std::filesystem::create_directories(install_ + "xyz");
    harness::WriteFile(install_ + "/ppd/C/a.ppd", marking_test::kMarkingPpd);
    harness::WriteFile(install_ + "/ppd/C/joined.ppd",
                       std::string(marking_test::kMarkingPpd) + "*LumivexNoSeparateJobs: True\n");
    driver_.AddTestQueues("old");
    lumivex::InstallPrintSystemForTesting(3, &driver_);
    lumivex::SelectPrintSystem(3);
    lumivex::SetGlobalConfig(testing_driver::ParseXml("<lumivex system=\"bsd\"/>"));
    driver_.calls.clear();
  }
  void TearDown() override {
    testing_driver::ResetConfigState();
    lumivex::FreeSettings();
  }
  static void UseInstallDir(const std::string& dir) { testing_driver::UseInstallDir(dir); }
  static std::string GlobalText() {
    std::string text = testing_driver::DocText(lumivex::GlobalConfig());
    return text.starts_with(kXmlHead) ? text.substr(std::string(kXmlHead).size()) : text;
  }
  lumivex::Printer* Create(const char* name, const char* uri = "socket://host:9100",
                           const char* ppd = "a.ppd", int raw = 0) {
    return lumivex::CreatePrinter(name, "desc", uri, "room", ppd, "PS", raw);
  }

  AdminDriver driver_{3, "BSD LPR", lumivex::PS_CAP_RESTART_AFTER_REMOVE};
  std::string install_;
};

TEST_F(PrinterLifecycleTest, CreateStoresElementRecordAndQueue) {
  lumivex::Printer* printer = Create("q1");
  ASSERT_TRUE(printer);
  EXPECT_EQ(
      driver_.AdminCalls(),
      std::vector<std::string>{"AddQueue q1|desc|socket://host:9100|room|ppd/C/a.ppd|PS|0|1"});
  EXPECT_EQ(lumivex::FirstPrinter(), printer);
  EXPECT_EQ(printer->queue, driver_.QueueNamed("q1"));
  EXPECT_EQ(printer->ppd_path, "ppd/C/a.ppd");
  ASSERT_TRUE(printer->ppd);  // loaded, defaults marked
  EXPECT_EQ(marking_test::Marked(printer->ppd.get(), "Duplex"), "None");
  EXPECT_EQ(lumivex::GetPrinterAttr(printer, "connection").value_or("-"), "socket");
  EXPECT_NE(GlobalText().find("<printer ppd=\"ppd/C/a.ppd\" queue=\"q1\""), std::string::npos)
      << GlobalText();
  EXPECT_EQ(lumivex::GlobalConfigChanged(), 1);
  EXPECT_EQ(lumivex::PrinterIsRaw(printer), 0);
}

TEST_F(PrinterLifecycleTest, PpdPathsInTheirStoredForm) {
  harness::WriteFile(install_ + "xyz/a.ppd", marking_test::kMarkingPpd);
  struct Case {
    std::string given, stored;
  };
  const Case cases[] = {
      {install_ + "/ppd/C/a.ppd", "ppd/C/a.ppd"},
      {"a.ppd", "ppd/C/a.ppd"},
      {"ppd/C/a.ppd", "ppd/C/a.ppd"},
      {install_ + "xyz/a.ppd", install_ + "xyz/a.ppd"},  // a sibling, not below it
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "p" + std::to_string(n++);
    lumivex::Printer* printer = Create(name.c_str(), "socket://h", c.given.c_str());
    ASSERT_TRUE(printer) << c.given;
    EXPECT_EQ(printer->ppd_path, c.stored);
    EXPECT_NE(driver_.calls.back().find("|" + c.stored + "|"), std::string::npos);
  }
  Create("joined", "socket://h", "joined.ppd");
  EXPECT_TRUE(driver_.calls.back().ends_with("|0"));  // LumivexNoSeparateJobs
}

// Nothing reaches the print system or the configuration before the name,
// the URI and the PPD are known to be good.
TEST_F(PrinterLifecycleTest, RefusesBeforeAnyChange) {
  struct Case {
    const char* name;
    const char* uri;
    const char* ppd;
    const char* message;
  };
  const Case cases[] = {
      {"q", "/dev/lp0", "a.ppd", "The device URI '/dev/lp0' seems invalid."},
      {"q", "lpd://h/q\nlp:x", "a.ppd", "The device URI 'lpd://h/q\nlp:x' seems invalid."},
      {"a:b", "socket://h", "a.ppd", "The queue name 'a:b' is not valid."},
      {"a|b", "socket://h", "a.ppd", "The queue name 'a|b' is not valid."},
      {"a/b", "socket://h", "a.ppd", "The queue name 'a/b' is not valid."},
      {"a\nb", "socket://h", "a.ppd", "The queue name 'a\nb' is not valid."},
      {"..", "socket://h", "a.ppd", "The queue name '..' is not valid."},
      {"", "socket://h", "a.ppd", "The queue name '' is not valid."},
      {"a\x1b[2J", "socket://h", "a.ppd",
       "Unable to store a?[2J: a configuration file cannot hold control characters."},
      {"q", "socket://h", "missing.ppd", nullptr},
      // Kinds of ours that the URI parser refuses: the printer would keep no
      // connection, so it is never made.
      {"q", "file:/tmp/out file.prn", "a.ppd",
       "The device URI 'file:/tmp/out file.prn' seems invalid."},
      {"q", "socket:///", "a.ppd", "The device URI 'socket:///' seems invalid."},
      {"q", "lpd://h%00x/q", "a.ppd", "The device URI 'lpd://h%00x/q' seems invalid."},
  };
  const std::string before = GlobalText();
  for (const Case& c : cases) {
    MessageCapture capture;
    EXPECT_EQ(Create(c.name, c.uri, c.ppd), nullptr) << c.name;
    EXPECT_EQ(capture.messages(),
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  driver_.add_result = 0;
  EXPECT_EQ(Create("q"), nullptr);
  EXPECT_EQ(driver_.AdminCalls(),
            std::vector<std::string>{"AddQueue q|desc|socket://host:9100|room|ppd/C/a.ppd|PS|0|1"});
  EXPECT_EQ(GlobalText(), before);
  EXPECT_EQ(lumivex::FirstPrinter(), nullptr);
}

TEST_F(PrinterLifecycleTest, RawPrinter) {
  lumivex::Printer* printer = Create("q1", "socket://h", "a.ppd", 1);
  ASSERT_TRUE(printer);
  EXPECT_EQ(lumivex::PrinterIsRaw(printer), 1);
  EXPECT_STREQ(lumivex::QueueOptionValue(printer->queue, "raw"), "true");
  EXPECT_NE(GlobalText().find("<option name=\"raw\" value=\"true\"/>"), std::string::npos);
}

TEST_F(PrinterLifecycleTest, CopyCarriesConnectionPasswordFlagsAndOptions) {
  lumivex::Printer* source = Create("src", "smb://joe:s3cret@WG/server/share");
  ASSERT_TRUE(source);
  lumivex::SetPrinterAttr(source, "use-qvx", "true");
  lumivex::SetPrinterAttr(source, "smb_translate", "yes");
  lumivex::SetPrinterOption(source, "Duplex", "DuplexNoTumble", 1, 1, 0);
  driver_.calls.clear();

  lumivex::Printer* copy = lumivex::CopyPrinter(source, "dst");
  ASSERT_TRUE(copy);
  ASSERT_EQ(driver_.AdminCalls().size(), 1u);
  EXPECT_EQ(driver_.AdminCalls()[0],
            "AddQueue dst|described|smb://joe:s3cret@WG/server/share|test room|ppd/C/a.ppd|PS|0|1");
  EXPECT_EQ(lumivex::FirstPrinter(), copy);
  EXPECT_TRUE(copy->ppd);
  EXPECT_EQ(marking_test::Marked(copy->ppd.get(), "Duplex"), "DuplexNoTumble");
  EXPECT_EQ(lumivex::GetPrinterAttr(copy, "use-qvx").value_or("-"), "true");
  EXPECT_EQ(lumivex::GetPrinterAttr(copy, "planetpress").value_or("-"), "false");
  EXPECT_EQ(lumivex::GetPrinterAttr(copy, "smb_translate").value_or("-"), "yes");
  EXPECT_EQ(lumivex::GetPrinterAttr(copy, "smb_user").value_or("-"), "joe");
  EXPECT_EQ(lumivex::BuildDeviceURI(copy, false).value_or("-"), "smb://joe:s3cret@WG/server/share");
  // The copy's element: the option stored, the password never in plain text.
  std::string text = GlobalText();
  size_t at = text.find("queue=\"dst\"");
  ASSERT_NE(at, std::string::npos);
  std::string element = text.substr(text.rfind("<printer", at));
  element = element.substr(0, element.find("</printer>"));
  EXPECT_NE(element.find("<option name=\"Duplex\" value=\"DuplexNoTumble\"/>"), std::string::npos)
      << element;
  EXPECT_EQ(element.find("s3cret"), std::string::npos) << element;
}

// The address an SMB name lookup remembered in the source's queue is not
// saved with the copy: the copy must look its host up again once restarted.
// Until then the copy's queue keeps it, and the copy's host is that address.
TEST_F(PrinterLifecycleTest, CopyDoesNotSaveTheLookedUpSmbAddress) {
  lumivex::Printer* source = Create("src", "smb://WG/server/share");
  ASSERT_TRUE(source);
  lumivex::SetQueueOption(source->queue, lumivex::kSmbAddressOption, "10.0.0.7");
  lumivex::Printer* copy = lumivex::CopyPrinter(source, "dst");
  ASSERT_TRUE(copy);
  EXPECT_EQ(GlobalText().find("lumivex-smb-address"), std::string::npos) << GlobalText();
  ASSERT_NE(copy->queue, source->queue);
  EXPECT_STREQ(lumivex::QueueOptionValue(copy->queue, lumivex::kSmbAddressOption), "10.0.0.7");
  EXPECT_EQ(lumivex::RemoteHost(copy).value_or("(none)"), "10.0.0.7");
}

TEST_F(PrinterLifecycleTest, CopyRefusedWhenTheSourcePpdDoesNotLoad) {
  lumivex::Printer* source = Create("src");
  ASSERT_TRUE(source);
  // Another record of the same element whose PPD file has gone.
  source->ppd.reset();
  source->ppd_path = "ppd/C/gone.ppd";
  driver_.calls.clear();
  MessageCapture capture;
  EXPECT_EQ(lumivex::CopyPrinter(source, "dst"), nullptr);
  EXPECT_EQ(capture.messages().back(), "Unable to copy printer 'src': its PPD file does not load.");
  EXPECT_TRUE(driver_.AdminCalls().empty());
  EXPECT_EQ(GlobalText().find("dst"), std::string::npos);
}

TEST_F(PrinterLifecycleTest, DeleteRemovesQueueElementAndRecord) {
  lumivex::Printer* keep = Create("keep");
  lumivex::Printer* gone = Create("gone");
  ASSERT_TRUE(keep && gone);
  driver_.calls.clear();
  driver_.delete_result = 0;
  EXPECT_EQ(lumivex::DeletePrinter(gone), 0);
  EXPECT_EQ(lumivex::FirstPrinter(), gone);
  EXPECT_NE(GlobalText().find("queue=\"gone\""), std::string::npos);
  driver_.delete_result = 1;
  EXPECT_EQ(lumivex::DeletePrinter(gone), 1);
  EXPECT_EQ(driver_.AdminCalls(), (std::vector<std::string>{"ReadJobs gone", "DeleteQueue gone",
                                                            "ReadJobs gone", "DeleteQueue gone"}));
  EXPECT_EQ(lumivex::FirstPrinter(), keep);
  EXPECT_EQ(lumivex::NextPrinter(keep), nullptr);
  EXPECT_EQ(GlobalText().find("queue=\"gone\""), std::string::npos);
  EXPECT_NE(GlobalText().find("queue=\"keep\""), std::string::npos);
  EXPECT_EQ(lumivex::DeletePrinter(nullptr), 0);
}

TEST_F(PrinterLifecycleTest, RenameRenamesTheQueueToo) {
  lumivex::Printer* printer = Create("q1");
  ASSERT_TRUE(printer);
  driver_.calls.clear();
  {
    MessageCapture capture;
    EXPECT_EQ(lumivex::RenamePrinter(printer, "bad:name"), 0);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"The queue name 'bad:name' is not valid."});
  }
  driver_.rename_result = 0;
  {
    MessageCapture capture;
    EXPECT_EQ(lumivex::RenamePrinter(printer, "q2"), 0);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"Unable to rename queue 'q1' to 'q2'."});
  }
  EXPECT_EQ(printer->queue_name, "q1");
  EXPECT_NE(GlobalText().find("queue=\"q1\""), std::string::npos);
  driver_.rename_result = 1;
  EXPECT_EQ(lumivex::RenamePrinter(printer, "q2"), 1);
  EXPECT_EQ(driver_.AdminCalls(),
            (std::vector<std::string>{"RenameAlias q1|q2", "RenameAlias q1|q2"}));
  EXPECT_EQ(printer->queue_name, "q2");
  EXPECT_NE(GlobalText().find("queue=\"q2\""), std::string::npos);
  EXPECT_EQ(lumivex::PrinterForQueue(printer->queue), printer);
}

TEST_F(PrinterLifecycleTest, RemoveOrphanQueuesForgetsTheirRecords) {
  harness::WriteFile(install_ + "/ppd/C/gone.ppd", marking_test::kMarkingPpd);
  lumivex::Printer* orphan = Create("orphan", "socket://h", "gone.ppd");
  lumivex::Printer* kept = Create("kept");
  ASSERT_TRUE(orphan && kept);
  unlink((install_ + "/ppd/C/gone.ppd").c_str());
  // An element without a PPD whose queue the print system does not have.
  xmlNodePtr stray = xmlNewChild(testing_driver::RootOf(lumivex::GlobalConfig()), nullptr,
                                 BAD_CAST "printer", nullptr);
  xmlSetProp(stray, BAD_CAST "queue", BAD_CAST "stray");
  driver_.calls.clear();

  EXPECT_EQ(lumivex::RemoveOrphanQueues(nullptr), 2);
  EXPECT_EQ(
      driver_.AdminCalls(),
      (std::vector<std::string>{"SetOption hold-restart=1", "ReadJobs orphan", "DeleteQueue orphan",
                                "SetOption hold-restart=0", "RestartServer"}));
  EXPECT_EQ(lumivex::FirstPrinter(), kept);
  EXPECT_EQ(lumivex::NextPrinter(kept), nullptr);
  EXPECT_EQ(lumivex::PrinterCount(), 1);
  EXPECT_EQ(GlobalText().find("orphan"), std::string::npos);
  EXPECT_EQ(GlobalText().find("stray"), std::string::npos);
}

TEST_F(PrinterLifecycleTest, RemoverTakesOverAndNothingGoneMeansNoRestart) {
  lumivex::SetGlobalConfig(testing_driver::ParseXml(
      "<lumivex system=\"bsd\"><printer ppd=\"ppd/C/none.ppd\" queue=\"old\"/></lumivex>"));
  std::vector<std::string> removed;
  auto remover = [&](lumivex::Queue* queue) {
    removed.push_back(driver_.GetQueueName(queue));
    return 1;
  };
  EXPECT_EQ(lumivex::RemoveOrphanQueues(remover), 1);
  EXPECT_EQ(removed, std::vector<std::string>{"old"});
  for (const std::string& call : driver_.calls) EXPECT_FALSE(call.starts_with("DeleteQueue"));
  driver_.calls.clear();
  EXPECT_EQ(lumivex::RemoveOrphanQueues(remover), 0);
  for (const std::string& call : driver_.calls) EXPECT_NE(call, "RestartServer");
}

// A relative PPD path names no file while no install directory is known: the
// printer is not an orphan. Nor is one whose PPD exists but cannot be read.
TEST_F(PrinterLifecycleTest, PpdCountsAsMissingOnlyWhenItDoesNotExist) {
  harness::WriteFile(install_ + "/ppd/C/locked.ppd", "x", 0);
  lumivex::SetGlobalConfig(testing_driver::ParseXml(
      "<lumivex system=\"bsd\"><printer ppd=\"ppd/C/locked.ppd\" queue=\"old\"/></lumivex>"));
  EXPECT_EQ(lumivex::RemoveOrphanQueues(nullptr), 0);
  lumivex::SetGlobalConfig(testing_driver::ParseXml(
      "<lumivex system=\"bsd\"><printer ppd=\"ppd/C/none.ppd\" queue=\"old\"/></lumivex>"));
  UseInstallDir("");
  EXPECT_EQ(lumivex::RemoveOrphanQueues(nullptr), 0);
  for (const std::string& call : driver_.calls) EXPECT_FALSE(call.starts_with("DeleteQueue"));
  EXPECT_NE(GlobalText().find("queue=\"old\""), std::string::npos);
}

TEST_F(PrinterLifecycleTest, ForgetAttachAndTags) {
  lumivex::Printer* printer = Create("q1");
  ASSERT_TRUE(printer);
  EXPECT_EQ(lumivex::GetPrinterTag(printer), 0);
  lumivex::SetPrinterTag(printer, -7);
  EXPECT_EQ(lumivex::GetPrinterTag(printer), -7);
  EXPECT_EQ(lumivex::GetPrinterTag(nullptr), 0);
  printer->queue = nullptr;
  EXPECT_EQ(lumivex::AttachQueues(), 1);
  EXPECT_EQ(printer->queue, driver_.QueueNamed("q1"));
  EXPECT_EQ(lumivex::ForgetPrinter(driver_.QueueNamed("q1")), 1);
  EXPECT_EQ(lumivex::FirstPrinter(), nullptr);
  EXPECT_NE(GlobalText().find("queue=\"q1\""), std::string::npos);  // the element stays
  EXPECT_EQ(lumivex::ForgetPrinter(nullptr), 0);
}

}  // namespace
