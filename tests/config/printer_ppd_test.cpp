// Loading a printer's PPD with its stored options and its queue's options;
// resetting, pruning and clearing conflicting options.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/config_documents.h"
#include "config/core.h"
#include "config/global_options.h"
#include "config/printer_options_fixture.h"
#include "config/scramble.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "ppd/conflicts.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "printsys/queue.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

using marking_test::Flagged;
using marking_test::Marked;
using printer_options_test::PrinterOptionsTest;

TEST_F(PrinterOptionsTest, LoadingAppliesDefaultsStoredOptionsUserOptionsAndQueueOptions) {
  Configure(
      "<printer queue=\"lp\"><option name=\"Duplex\" value=\"DuplexNoTumble\"/>"
      "<Option name=\"Resolution\" value=\"600dpi\"/>"
      "<option name=\"copies\" value=\"3\"/>"
      "<option name=\"EFAccountNum\" value=\"x\" encvalue=\"" +
          *ScrambleValue("1234", "EFAccountNum") +
          "\"/>"
          "<option value=\"nameless\"/><option name=\"EFCopies\"/></printer>",
      "<printer queue=\"lp\"><option name=\"Duplex\" value=\"DuplexTumble\"/>"
      "<option name=\"DuplexUnit\" value=\"True\"/><option name=\"Notes1\" "
      "value=\"mine\"/></printer>");
  SetQueueOption(Queue(), "media", "A4");
  SetQueueOption(Queue(), "finishings", "4,99,5");

  EXPECT_EQ(LoadPrinterPpd(printer_), 1);
  PpdFile* ppd = printer_->ppd.get();
  ASSERT_TRUE(ppd);
  EXPECT_EQ(Marked(ppd, "Duplex"), "DuplexTumble");  // the user's value wins
  EXPECT_EQ(Marked(ppd, "Resolution"), "600dpi");
  EXPECT_EQ(Marked(ppd, "DuplexUnit"), "False");  // installable: never the user's
  EXPECT_STREQ(QueueOptionValue(Queue(), "copies"), "3");
  EXPECT_EQ(PpdFindOption(ppd, "EFAccountNum")->text_value.view(), "1234");
  EXPECT_EQ(PpdFindOption(ppd, "Notes1")->text_value.view(), "mine");
  EXPECT_EQ(PpdFindOption(ppd, "EFCopies")->value.integer, 1);
  EXPECT_EQ(Marked(ppd, "PageSize"), "A4");        // the queue's media
  EXPECT_EQ(Flagged(ppd, "Finishing"), "Staple");  // 99 has no attribute: the list ends
  EXPECT_EQ(Marked(ppd, "Collate"), "False");
  // Nothing is written back.
  EXPECT_EQ(GlobalConfigChanged(), 0);
  EXPECT_EQ(UserConfigChanged(), 0);
  // Loaded once.
  EXPECT_EQ(LoadPrinterPpd(printer_), 0);
  EXPECT_EQ(printer_->ppd.get(), ppd);
  EXPECT_EQ(LoadPrinterPpd(nullptr), 0);
}

TEST_F(PrinterOptionsTest, AMissingPpdWarnsOnceAndIsNotRetried) {
  harness::MessageCapture capture;
  printer_->ppd_path = "/nonexistent/dir/missing.ppd";
  EXPECT_EQ(LoadPrinterPpd(printer_), 0);
  EXPECT_TRUE(printer_->flags & kPrinterPpdFailed);
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0], "Warning: Unable to load PPD file for printer lp\n");
  EXPECT_EQ(LoadPrinterPpd(printer_), 0);
  EXPECT_EQ(capture.messages().size(), 1u);
  // Options still go somewhere: every name to the queue.
  SetPrinterOption(printer_, "Duplex", "DuplexTumble", 0, 0, 0);
  EXPECT_STREQ(QueueOptionValue(Queue(), "Duplex"), "DuplexTumble");
  EXPECT_EQ(GetPrinterOption(printer_, "Duplex"), std::nullopt);
  EXPECT_EQ(GetPrinterOption(printer_, "gamma"), std::string("1000"));
  EXPECT_EQ(PrinterConflicts(printer_), 0);

  // A file that does not parse fails the same way; without warnings, quietly.
  SetWarnOnPpdFailure(0);
  int fd = printer_options_test::MemoryFile("not a PPD\n");
  printer_->ppd_path = "/proc/self/fd/" + std::to_string(fd);
  printer_->flags = 0;
  EXPECT_EQ(LoadPrinterPpd(printer_), 0);
  EXPECT_TRUE(printer_->flags & kPrinterPpdFailed);
  EXPECT_EQ(capture.messages().size(), 1u);
  close(fd);
}

// Only a file that is not there counts as missing for good; one that could
// not be opened for another reason is tried again at the next use (warned
// about once all the same).
TEST_F(PrinterOptionsTest, APpdThatCannotBeOpenedYetIsTriedAgain) {
  REQUIRE_SANDBOX();
  harness::MessageCapture capture;
  const std::string path = harness::ScratchDir("ppd") + "/loop.ppd";
  ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0);  // ELOOP
  printer_->ppd_path = path;
  EXPECT_EQ(LoadPrinterPpd(printer_), 0);
  EXPECT_FALSE(printer_->flags & kPrinterPpdFailed);
  EXPECT_EQ(LoadPrinterPpd(printer_), 0);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Warning: Unable to load PPD file for printer lp\n"});
  ASSERT_EQ(unlink(path.c_str()), 0);
  harness::WriteFile(path, marking_test::kMarkingPpd);
  EXPECT_EQ(LoadPrinterPpd(printer_), 1);
  EXPECT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(Marked(printer_->ppd.get(), "PageSize"), "Letter");
}

TEST_F(PrinterOptionsTest, ARelativePathWaitsForTheInstallDirectory) {
  REQUIRE_SANDBOX();
  harness::FreshEtc();
  FreeSettings();
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex/></tessarin>\n");
  LoadSettings(nullptr, 0);
  ASSERT_EQ(GetInstallDir(), nullptr);

  harness::MessageCapture capture;
  printer_->ppd_path = "ppd/C/test.ppd";
  EXPECT_EQ(PrinterPpdFilePath(printer_), std::nullopt);
  // Without an install directory the PPD is not missing: no warning, no flag.
  EXPECT_EQ(LoadPrinterPpd(printer_), 0);
  EXPECT_FALSE(printer_->flags & kPrinterPpdFailed);
  EXPECT_TRUE(capture.messages().empty());

  std::string install = harness::ScratchDir("install");
  ASSERT_EQ(mkdir((install + "/ppd").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((install + "/ppd/C").c_str(), 0755), 0);
  harness::WriteFile(install + "/ppd/C/test.ppd", marking_test::kMarkingPpd);
  FreeSettings();
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                         install + "\"/></tessarin>\n");
  LoadSettings(nullptr, 0);
  EXPECT_EQ(PrinterPpdFilePath(printer_), install + "/ppd/C/test.ppd");
  EXPECT_EQ(LoadPrinterPpd(printer_), 1);
  EXPECT_EQ(Marked(printer_->ppd.get(), "PageSize"), "Letter");
  EXPECT_TRUE(capture.messages().empty());
  FreeSettings();
}

TEST_F(PrinterOptionsTest, QueueOptionsMarkOnlyWhatIsNotChosenYet) {
  // The user chose PageSize Legal: the queue's media does not change it.
  SetPrinterOption(printer_, "PageSize", "Legal", 0, 1, 0);
  SetQueueOption(Queue(), "media", "A4,Tray2");
  SetQueueOption(Queue(), "sides", "two-sided-long-edge");
  SetQueueOption(Queue(), "printer-resolution", "600dpi");
  SetQueueOption(Queue(), "output-bin", "Lower");
  SetQueueOption(Queue(), "OutputBin", "Upper");  // given as a queue option itself
  SetQueueOption(Queue(), "multiple-document-handling", "separate-documents-uncollated-copies");
  SetQueueOption(Queue(), "mirror", "True");
  EXPECT_STREQ(PpdChosenOptionValue("PageSize", Queue(), printer_), "Legal");
  EXPECT_STREQ(PpdChosenOptionValue("OutputBin", Queue(), printer_), "Upper");
  EXPECT_EQ(PpdChosenOptionValue("Duplex", Queue(), printer_), nullptr);  // not set by the user
  EXPECT_EQ(PpdMarkQueueOptions(Queue()), 1);  // long-edge duplexing conflicts
  PpdFile* ppd = Ppd();
  EXPECT_EQ(Marked(ppd, "PageSize"), "Legal");
  EXPECT_EQ(Marked(ppd, "InputSlot"), "Tray2");
  EXPECT_EQ(Marked(ppd, "Duplex"), "DuplexNoTumble");
  EXPECT_EQ(Marked(ppd, "Resolution"), "600dpi");
  EXPECT_EQ(Marked(ppd, "OutputBin"), "Upper");
  EXPECT_EQ(Marked(ppd, "Collate"), "False");
  EXPECT_EQ(Marked(ppd, "MirrorPrint"), "True");

  // A user's duplex choice holds against sides.
  SetPrinterOption(printer_, "Duplex", "None", 0, 1, 0);
  EXPECT_EQ(PpdMarkQueueOptions(Queue()), 0);
  EXPECT_EQ(Marked(ppd, "Duplex"), "None");
  // finishings: a number without an attribute ends the queue's list.
  SetQueueOption(Queue(), "finishings", "5,99,4");
  PpdMarkQueueOptions(Queue());
  EXPECT_EQ(Flagged(ppd, "Finishing"), "Staple,Punch");
  EXPECT_EQ(PpdMarkQueueOptions(driver_.QueueNamed("other")), 0);  // no printer, no driver PPD
}

// A driver that holds PPDs of its own, as the CUPS driver downloads them.
class PpdDriver : public testing_driver::TestDriver {
 public:
  using TestDriver::TestDriver;
  PpdFile* GetQueuePPD(lumivex::Queue* queue) override {
    return queue == QueueNamed("other") ? ppd.get() : nullptr;
  }
  PpdFilePtr ppd;
};

TEST_F(PrinterOptionsTest, AQueueWithoutAPrinterUsesTheDriversPpd) {
  PpdDriver driver{3, "BSD LPR"};
  driver.AddTestQueues("other");
  driver.ppd = marking_test::ParseText(marking_test::kMarkingPpd);
  PpdMarkDefaults(driver.ppd.get());
  InstallPrintSystemForTesting(3, &driver);
  SelectPrintSystem(3);
  auto* other = driver.QueueNamed("other");
  SetQueueOption(other, "resolution", "1200dpi");
  SetQueueOption(other, "sides", "one-sided");
  EXPECT_EQ(PpdMarkQueueOptions(other), 1);  // 1200dpi conflicts with any media type
  EXPECT_EQ(Marked(driver.ppd.get(), "Resolution"), "1200dpi");
  PpdFindOption(driver.ppd.get(), "Resolution")->state |= kPpdStateUserSet;
  EXPECT_STREQ(PpdChosenOptionValue("Resolution", other, nullptr), "1200dpi");
  ReleasePrintSystem();
  InstallPrintSystemForTesting(3, nullptr);
}

TEST_F(PrinterOptionsTest, ResettingStoresOnlyWhatDiffersFromTheDefaults) {
  Configure(
      "<printer queue=\"lp\"><option name=\"Duplex\" value=\"DuplexTumble\"/>"
      "<option name=\"EFCopies\" value=\"7\"/><option name=\"copies\" value=\"2\"/>"
      "<option name=\"DuplexUnit\" value=\"True\"/></printer>",
      "<printer queue=\"lp\"><option name=\"Duplex\" value=\"None\"/>"
      "<option name=\"DuplexUnit\" value=\"True\"/></printer>");
  ASSERT_EQ(Marked(Ppd(), "Duplex"), "None");  // the user's choice
  // User mode: the user's document, never the installable options.
  EXPECT_EQ(ResetPrinterOptions(printer_, 1, 1), 1);
  std::string user = UserText();
  EXPECT_NE(user.find("<option name=\"DuplexUnit\" value=\"True\"/>"), std::string::npos);
  // Duplex None differs from the printer's stored DuplexTumble: kept.
  EXPECT_NE(user.find("<option name=\"Duplex\" value=\"None\"/>"), std::string::npos);
  // No stored value for the rest: each default is written for the user.
  EXPECT_NE(user.find("<option name=\"Resolution\" value=\"300dpi\"/>"), std::string::npos);

  // Global mode: every option at its default is removed, the others stored.
  EXPECT_EQ(ResetPrinterOptions(printer_, 0, 1), 1);
  std::string page_size = DefaultIsLetter() ? "" : "    <option name=\"PageSize\" value=\"A4\"/>\n";
  EXPECT_EQ(GlobalText(),
            "<lumivex system=\"bsd\">\n  <printer queue=\"lp\">\n"
            "    <option name=\"copies\" value=\"2\"/>\n" +
                page_size + "  </printer>\n</lumivex>\n");
  EXPECT_EQ(Marked(Ppd(), "Duplex"), "None");
  EXPECT_EQ(Marked(Ppd(), "DuplexUnit"), "False");
  EXPECT_EQ(PpdFindOption(Ppd(), "EFCopies")->value.integer, 1);

  EXPECT_EQ(ResetPrinterOptions(nullptr, 0, 1), 0);
  printer_->ppd_path = "/nonexistent.ppd";
  EXPECT_EQ(ResetPrinterOptions(printer_, 0, 1), 0);
}

TEST_F(PrinterOptionsTest, PruningDropsWhatTheUserNeedNotKeep) {
  Configure(
      "<printer queue=\"lp\"><option name=\"Resolution\" value=\"600dpi\"/></printer>",
      "<printer queue=\"lp\"><option name=\"Resolution\" value=\"600dpi\"/>"
      "<option name=\"Duplex\" value=\"None\"/><option name=\"Duplex\" value=\"DuplexTumble\"/>"
      "<option name=\"DuplexUnit\" value=\"True\"/><OPTION name=\"number-up\" value=\"1\"/>"
      "<option name=\"EFAccountNum\" encvalue=\"aaaa\"/><option name=\"copies\"/>"
      "<option name=\"copies\" value=\"2\"/><note name=\"Duplex\" value=\"None\"/></printer>");
  PruneUserOptions(printer_);
  EXPECT_EQ(UserConfigChanged(), 1);
  EXPECT_EQ(UserText(),
            "<lumivex>\n  <printer queue=\"lp\">\n"
            "    <option name=\"Duplex\" value=\"DuplexTumble\"/>\n"
            "    <option name=\"EFAccountNum\" encvalue=\"aaaa\"/>\n"
            "    <option name=\"copies\"/>\n"
            "    <option name=\"copies\" value=\"2\"/>\n"
            "    <note name=\"Duplex\" value=\"None\"/>\n"
            "  </printer>\n</lumivex>\n");
  PruneUserOptions(nullptr);
  Configure("<printer queue=\"lp\"/>", "");
  PruneUserOptions(printer_);
}

TEST_F(PrinterOptionsTest, ClearingConflictingChoices) {
  Configure(
      "<printer queue=\"lp\"><option name=\"Duplex\" value=\"DuplexNoTumble\"/>"
      "<option name=\"MediaType\" value=\"Transparency\"/></printer>",
      "<printer queue=\"lp\"><option name=\"Resolution\" value=\"1200dpi\"/></printer>");
  PpdFile* ppd = Ppd();
  ASSERT_EQ(PpdConflicts(ppd), 4);  // Duplex/MediaType twice, DuplexUnit, MediaType/1200dpi
  // Keep Duplex: DuplexUnit, MediaType and Resolution lose their choices.
  EXPECT_EQ(ClearOtherChoices(ppd, "duplex", Queue(), 0), 3);
  EXPECT_EQ(Marked(ppd, "Duplex"), "DuplexNoTumble");
  EXPECT_EQ(Flagged(ppd, "MediaType"), "-");
  EXPECT_EQ(Flagged(ppd, "DuplexUnit"), "-");
  EXPECT_EQ(Flagged(ppd, "Resolution"), "-");
  EXPECT_EQ(GlobalText(),
            "<lumivex system=\"bsd\">\n  <printer queue=\"lp\">\n"
            "    <option name=\"Duplex\" value=\"DuplexNoTumble\"/>\n  </printer>\n</lumivex>\n");
  EXPECT_EQ(GlobalConfigChanged(), 1);
  // Once the flags are refreshed no conflicted option is left.
  EXPECT_EQ(PpdConflicts(ppd), 0);
  EXPECT_EQ(ClearOtherChoices(ppd, nullptr, Queue(), 1), 0);
  PpdMarkOption(ppd, "Resolution", "1200dpi");
  PpdMarkOption(ppd, "MediaType", "Plain");
  EXPECT_EQ(ClearOtherChoices(ppd, "MediaType", Queue(), 1), 1);
  EXPECT_EQ(UserText(), "<lumivex>\n  <printer queue=\"lp\"/>\n</lumivex>\n");
  // Pick-many options lose every marked choice.
  PpdMarkOption(ppd, "Finishing", "Fold");
  PpdMarkOption(ppd, "InputSlot", "Tray2");
  EXPECT_EQ(Flagged(ppd, "Finishing"), "Staple,Fold");
  EXPECT_EQ(ClearOtherChoices(ppd, "InputSlot", Queue(), 0), 2);
  EXPECT_EQ(Flagged(ppd, "Finishing"), "-");
  // Without a printer, the queue's option goes.
  SetQueueOption(driver_.QueueNamed("other"), "InputSlot", "Tray2");
  PpdMarkOption(ppd, "Finishing", "Fold");
  EXPECT_EQ(ClearOtherChoices(ppd, "Finishing", driver_.QueueNamed("other"), 0), 1);
  EXPECT_EQ(QueueOptionValue(driver_.QueueNamed("other"), "InputSlot"), nullptr);
  EXPECT_EQ(ClearOtherChoices(nullptr, nullptr, Queue(), 0), 0);
}

}  // namespace
}  // namespace lumivex
