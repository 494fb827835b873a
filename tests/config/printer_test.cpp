#include "config/printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/core.h"
#include "config/printer_ppd.h"
#include "harness/sandbox.h"
#include "ppd/marking.h"
#include "ppd/open_close.h"
#include "printsys/test_driver.h"

namespace lumivex {
namespace {

using testing_driver::ChildNamed;
using testing_driver::ParseXml;
using testing_driver::RootOf;
using testing_driver::TestDriver;
using testing_driver::TestQueue;

// Three printers: "a" and "b" with queues, "c" without.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_driver::ResetConfigState();
    driver_.AddTestQueues("a,b");
    InstallPrintSystemForTesting(3, &driver_);
    SelectPrintSystem(3);
    SetGlobalConfig(
        ParseXml("<lumivex system=\"bsd\"><printer queue=\"a\"/><printer queue=\"b\"/>"
                 "<printer queue=\"c\"/></lumivex>"));
    SetUserConfig(ParseXml("<lumivex><printer queue=\"a\"/></lumivex>"));
    for (int i = 0; i < 3; ++i) {
      auto printer = std::make_unique<Printer>();
      printer->global_element = ChildNamed(RootOf(GlobalConfig()), "printer", i);
      printer->queue_name = std::string(1, static_cast<char>('a' + i));
      printer->queue = driver_.QueueNamed(printer->queue_name);
      printers_[i] = AddPrinter(std::move(printer));
    }
    printers_[0]->user_element = ChildNamed(RootOf(UserConfig()), "printer");
  }
  void TearDown() override {
    ClearPrintSystemFailure();
    testing_driver::ResetConfigState();
  }
  TestDriver driver_{3, "BSD LPR"};
  Printer* printers_[3] = {};
};

TEST_F(PrinterTest, ListRunsNewestFirst) {
  std::vector<std::string> names;
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p)) names.push_back(PrinterName(p));
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(PrinterCount(), 3);
  EXPECT_EQ(NextPrinter(nullptr), nullptr);
  EXPECT_EQ(PrinterQueue(nullptr), nullptr);
  EXPECT_EQ(PrinterQueue(printers_[1]), driver_.QueueNamed("b"));
  EXPECT_STREQ(PrinterName(nullptr), "<none>");
}

TEST_F(PrinterTest, FindPrinterNeedsAQueueTheDriverStillLists) {
  EXPECT_EQ(FindPrinter("a"), printers_[0]);
  EXPECT_EQ(FindPrinter("c"), nullptr);  // the record exists, without a queue
  EXPECT_EQ(FindPrinter(nullptr), nullptr);
  driver_.DropQueue("b");
  EXPECT_EQ(FindPrinter("b"), nullptr);
  // PrinterForQueue compares the record's name with the driver's.
  EXPECT_EQ(PrinterForQueue(driver_.QueueNamed("a")), printers_[0]);
  EXPECT_EQ(PrinterForQueue(nullptr), nullptr);
}

TEST_F(PrinterTest, CountReadsZeroWhileThePrintSystemIsMarkedFailed) {
  NotePrintSystemFailure();
  EXPECT_EQ(PrinterCount(), 0);
  EXPECT_NE(FirstPrinter(), nullptr);  // the records remain
  ClearPrintSystemFailure();
  EXPECT_EQ(PrinterCount(), 3);
}

TEST_F(PrinterTest, DefaultsOfThePrintSystemAndTheConfiguration) {
  EXPECT_EQ(IsSystemDefault(printers_[0]), 0);
  driver_.default_queue = "a";
  EXPECT_EQ(IsSystemDefault(printers_[0]), 1);
  EXPECT_EQ(IsSystemDefault(printers_[1]), 0);
  EXPECT_EQ(IsSystemDefault(printers_[2]), 0);
  EXPECT_EQ(DefaultPrinter(), printers_[0]);

  ApplyGlobalOption("lumivex-default-printer", "b");
  EXPECT_EQ(IsPreferredDefault(printers_[1]), 1);
  EXPECT_EQ(IsPreferredDefault(printers_[0]), 0);
  EXPECT_EQ(DefaultPrinter(), printers_[1]);
  ApplyGlobalOption("lumivex-default-printer", "c");
  EXPECT_EQ(IsPreferredDefault(printers_[2]), 0);  // no queue
}

// A driver's queue operations are only ever handed its own queues.
struct StrictLocationDriver : TestDriver {
  StrictLocationDriver() : TestDriver(3, "BSD LPR") {}
  const char* GetQueueLocation(Queue* queue) override {
    if (!queue) ADD_FAILURE() << "GetQueueLocation without a queue";
    return queue ? "room 1" : nullptr;
  }
};

TEST_F(PrinterTest, LocationComesFromTheQueue) {
  StrictLocationDriver strict;
  strict.AddTestQueues("a");
  InstallPrintSystemForTesting(3, &strict);
  SelectPrintSystem(3);
  printers_[0]->queue = strict.QueueNamed("a");
  EXPECT_STREQ(PrinterLocation(printers_[0]), "room 1");
  EXPECT_STREQ(PrinterLocation(printers_[2]), "");  // no queue
  EXPECT_STREQ(PrinterLocation(nullptr), "");
  ReleasePrintSystem();
  InstallPrintSystemForTesting(3, &driver_);
}

TEST_F(PrinterTest, RenameUpdatesBothElementsAndThePreferredPrinter) {
  RenamePrinter(printers_[0], "a");
  EXPECT_EQ(GlobalConfigChanged(), 0);
  EXPECT_EQ(UserConfigChanged(), 0);

  ApplyGlobalOption("lumivex-default-printer", "a");
  RenamePrinter(printers_[0], "renamed");
  EXPECT_EQ(PrinterName(printers_[0]), std::string("renamed"));
  EXPECT_EQ(XmlProp(printers_[0]->global_element, "queue"), std::string("renamed"));
  EXPECT_EQ(XmlProp(printers_[0]->user_element, "queue"), std::string("renamed"));
  EXPECT_EQ(GlobalConfigChanged(), 1);
  EXPECT_EQ(UserConfigChanged(), 1);
  EXPECT_STREQ(GetGlobalOption("lumivex-default-printer"), "renamed");
  EXPECT_EQ(GetStoredGlobalOption("lumivex-default-printer"), std::string("renamed"));
  EXPECT_EQ(printers_[0]->queue, driver_.QueueNamed("a"));  // the queue keeps its name

  SetUserConfigChanged(0);
  RenamePrinter(printers_[1], "b2");  // no user element, not the preferred one
  EXPECT_EQ(UserConfigChanged(), 0);
  EXPECT_STREQ(GetGlobalOption("lumivex-default-printer"), "renamed");
}

TEST_F(PrinterTest, RemovingAndFreeingRecords) {
  EXPECT_TRUE(RemovePrinterRecord(printers_[1]));
  EXPECT_FALSE(RemovePrinterRecord(printers_[1]));
  EXPECT_EQ(PrinterCount(), 2);
  EXPECT_EQ(NextPrinter(FirstPrinter()), printers_[0]);
  FreePrinters();
  EXPECT_EQ(FirstPrinter(), nullptr);
  EXPECT_EQ(PrinterCount(), 0);
}

TEST(PrinterList, LongListIsFreedWithoutDeepRecursion) {
  for (int i = 0; i < 200000; ++i) AddPrinter(std::make_unique<Printer>());
  EXPECT_EQ(PrinterCount(), 200000);
  FreePrinters();
  EXPECT_EQ(PrinterCount(), 0);
}

}  // namespace
}  // namespace lumivex

namespace lumivex {
namespace {

// A printer whose PPD is already in memory, and one without.
class PrinterPpdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_driver::ResetConfigState();
    without_ = AddPrinter(std::make_unique<Printer>());
    auto printer = std::make_unique<Printer>();
    printer->ppd = std::make_unique<PpdFile>();
    with_ = AddPrinter(std::move(printer));
  }
  void TearDown() override { testing_driver::ResetConfigState(); }
  Printer* with_ = nullptr;
  Printer* without_ = nullptr;
};

TEST_F(PrinterPpdTest, AnswersFallBackWithoutPpd) {
  EXPECT_EQ(PrinterModel(without_), nullptr);
  EXPECT_STREQ(PrinterDescription(without_), "<none>");
  EXPECT_STREQ(PrinterLanguage(without_), "PS");
  EXPECT_STREQ(PrinterMIB(without_), "standard");
  EXPECT_STRNE(PrinterInfoURL(without_), "");
  EXPECT_EQ(PrinterPageWidth8(without_), 0);
  EXPECT_STREQ(PrinterLanguage(nullptr), "PS");
}

TEST_F(PrinterPpdTest, LanguageOfThePpd) {
  struct Case {
    const char* value;  // nullptr: none
    const char* expected;
  };
  const Case cases[] = {{"PCL", "PCL"}, {"extended", "Command"}, {"ext", "Command"},
                        {"", "PS"},     {nullptr, "PS"},         {"PostScript", "PostScript"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    with_->ppd->printer_language = c.value ? PpdOwnedText(c.value) : std::nullopt;
    EXPECT_STREQ(PrinterLanguage(with_), c.expected);
  }
}

TEST_F(PrinterPpdTest, DescriptionComesFromTheQueueWhenTheDriverHasThem) {
  with_->ppd->nickname = "Nick";
  EXPECT_STREQ(PrinterDescription(with_), "Nick");
  struct DescribingDriver : TestDriver {
    DescribingDriver() : TestDriver(1, "CUPS", PS_CAP_DESCRIPTIONS) {}
    const char* GetQueueDescription(Queue*) override { return "from the queue"; }
  } driver;
  InstallPrintSystemForTesting(1, &driver);
  SelectPrintSystem(1);
  // Without a queue the driver has nothing to describe.
  EXPECT_STREQ(PrinterDescription(with_), "Nick");
  TestQueue queue;
  with_->queue = &queue;
  EXPECT_STREQ(PrinterDescription(with_), "from the queue");
  with_->queue = nullptr;
  ReleasePrintSystem();
}

TEST_F(PrinterPpdTest, ModelSizeMibUrlAndIdentification) {
  PpdFile& ppd = *with_->ppd;
  ppd.modelname = "Laser 5";
  ppd.mib = "hp";
  ppd.url = "http://example.com/laser";
  PpdSize& a4 = ppd.sizes.emplace_back();
  a4.width = 595.3f;
  a4.marked = 1;
  EXPECT_STREQ(PrinterModel(with_), "Laser 5");
  EXPECT_STREQ(PrinterMIB(with_), "hp");
  EXPECT_STREQ(PrinterInfoURL(with_), "http://example.com/laser");
  EXPECT_EQ(PrinterPageWidth8(with_), 4762);  // truncated

  EXPECT_EQ(FindPrinterByModel("MFG:X;MDL:Laser 5;"), with_);
  ppd.identify = "MDL:Laser 5 Pro";
  EXPECT_EQ(FindPrinterByModel("MFG:X;MDL:Laser 5;"), nullptr);
  EXPECT_EQ(FindPrinterByModel("MDL:Laser 5 Pro;"), with_);
  EXPECT_EQ(FindPrinterByModel(nullptr), nullptr);
}

}  // namespace
}  // namespace lumivex

namespace lumivex {
namespace {

std::string ResolutionPpd(const std::string& ui) {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*ModelName: \"Res\"\n*NickName: \"Res\"\n"
         "*PCFileName: \"RES.PPD\"\n*Product: \"(Res)\"\n*PSVersion: \"(3010) 0\"\n" +
         ui;
}

std::string ResolutionUi(const char* keyword, const char* default_choice) {
  return std::string("*OpenUI *") + keyword + ": PickOne\n*Default" + keyword + ": " +
         default_choice + "\n*" + keyword + " " + default_choice + ": \"\"\n*" + keyword +
         " 1200dpi: \"\"\n*CloseUI: *" + keyword + "\n";
}

TEST(PrinterResolution, NumberAtTheStartOfTheMarkedChoice) {
  REQUIRE_SANDBOX();
  struct Case {
    const char* name;
    std::string ui;
    int expected;
  };
  const Case cases[] = {
      {"Resolution", ResolutionUi("Resolution", "300x600dpi"), 300},
      {"Resolution first",
       ResolutionUi("EFDevRes", "100dpi") + ResolutionUi("Resolution", "600dpi"), 600},
      {"JCLResolution", ResolutionUi("JCLResolution", "150dpi"), 150},
      {"EFDevRes", ResolutionUi("EFDevRes", "720dpi"), 720},
      {"none of the three", ResolutionUi("Quality", "600dpi"), 0},
  };
  std::string dir = harness::ScratchDir("ppd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/res.ppd";
    harness::WriteFile(path, ResolutionPpd(c.ui));
    Printer printer;
    printer.ppd = PpdOpenFile(path.c_str());
    ASSERT_NE(printer.ppd, nullptr);
    PpdMarkDefaults(printer.ppd.get());
    EXPECT_EQ(PrinterResolution(&printer), c.expected);
  }
  Printer without;
  without.flags = kPrinterPpdFailed;
  EXPECT_EQ(PrinterResolution(&without), 0);
}

}  // namespace
}  // namespace lumivex

namespace lumivex {
namespace {

TEST(DefaultPageSize, CurrentValueElseThePaperDefault) {
  Printer printer;
  printer.flags = kPrinterPpdFailed;
  Queue queue;
  printer.queue = &queue;
  EXPECT_STREQ(DefaultPageSize(&printer), "A4");  // before the paper default is known
  DetectPaperDefault();                           // no install directory: the language is "C"
  EXPECT_STREQ(DefaultPageSize(&printer), "Letter");
  SetQueueOption(&queue, "PageSize", "Legal");
  EXPECT_STREQ(DefaultPageSize(&printer), "Legal");
}

}  // namespace
}  // namespace lumivex
