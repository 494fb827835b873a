// Option strings for filters, lp/lpr and IPP from a printer's PPD state and
// queue options: only what differs from the stored values, numbers with "."
// whatever the locale, values quoted so lp's parser (cupsParseOptions) reads
// them back whole, passwords never in a command line.
#include <cups/cups.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/option_snapshot.h"
#include "config/option_strings.h"
#include "config/printer_attributes.h"
#include "config/printer_options_fixture.h"
#include "config/queue_classes.h"
#include "config/queue_option_parse.h"
#include "config/queue_remote.h"
#include "config/scramble.h"
#include "harness/german_locale.h"
#include "ppd/marking.h"
#include "printsys/queue.h"

namespace {

using printer_options_test::PrinterOptionsTest;
using Options = std::map<std::string, std::string>;

// What lp makes of its -o arguments.
Options LpReads(const std::vector<std::string>& arguments) {
  Options read;
  for (const std::string& argument : arguments) {
    cups_option_t* options = nullptr;
    int count = cupsParseOptions(argument.c_str(), 0, &options);
    EXPECT_EQ(count, 1) << argument;
    for (int i = 0; i < count; ++i) read[options[i].name] = options[i].value;
    cupsFreeOptions(count, options);
  }
  return read;
}

// What a filter's cupsParseOptions makes of the filter text.
Options LpReadsText(const std::string& text) {
  Options read;
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(text.c_str(), 0, &options);
  for (int i = 0; i < count; ++i) read[options[i].name] = options[i].value;
  cupsFreeOptions(count, options);
  return read;
}

// The IPP attributes EncodeJobOptions adds, as texts.
Options IppAttributes(lumivex::Queue* queue) {
  ipp_t* request = ippNew();
  lumivex::EncodeJobOptions(request, queue);
  Options read;
  for (ipp_attribute_t* attr = ippFirstAttribute(request); attr; attr = ippNextAttribute(request)) {
    char text[1024];
    ippAttributeString(attr, text, sizeof text);
    read[ippGetName(attr)] = ippGetValueTag(attr) == IPP_TAG_NAME ||
                                     ippGetValueTag(attr) == IPP_TAG_TEXT ||
                                     ippGetValueTag(attr) == IPP_TAG_KEYWORD
                                 ? ippGetString(attr, 0, nullptr)
                                 : text;
  }
  ippDelete(request);
  return read;
}

class OptionStringsTest : public PrinterOptionsTest {
 protected:
  void TearDown() override {
    harness::LeaveGermanLocale();
    PrinterOptionsTest::TearDown();
  }
  void German() {
    if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
  }
  std::string Filter() { return lumivex::FilterOptionString(printer_, nullptr, 3); }
  std::vector<std::string> Argv() { return lumivex::QueueOptionArgv(Queue()); }
};

TEST_F(OptionStringsTest, OptionsAtTheirStoredValuesGiveNothing) {
  ASSERT_TRUE(Ppd());
  EXPECT_EQ(Filter(), "");
  EXPECT_TRUE(Argv().empty());
  EXPECT_TRUE(IppAttributes(Queue()).count("EFGamma") == 0);
}

// Under a decimal-comma locale the real default is still 1.800000, and a
// value given as 1.8 is that default: not stored, not sent.
TEST_F(OptionStringsTest, RealAtItsDefaultUnderGermanLocaleIsNotStoredNorSent) {
  German();
  if (IsSkipped()) return;
  ASSERT_TRUE(Ppd());
  EXPECT_EQ(lumivex::PpdFindOption(Ppd(), "EFGamma")->defchoice.str(), "1.800000");
  lumivex::SetPrinterOption(printer_, "EFGamma", "1.8", 1, 1, -1);
  EXPECT_EQ(GlobalText().find("EFGamma"), std::string::npos) << GlobalText();
  EXPECT_EQ(Filter(), "");
  EXPECT_TRUE(Argv().empty());
  EXPECT_STREQ(lumivex::GetCurrentOptionValue(printer_, "EFGamma"), "1.800000");
}

// A file written under a decimal-comma locale reads back in any locale.
TEST_F(OptionStringsTest, StoredRealWithDecimalCommaReadsBack) {
  Configure(
      "<printer queue=\"lp\"><option name=\"EFGamma\" value=\"1,800000\"/>"
      "<option name=\"EFCopies\" value=\"1\"/></printer>",
      "");
  ASSERT_TRUE(Ppd());
  EXPECT_FLOAT_EQ(lumivex::PpdFindOption(Ppd(), "EFGamma")->value.real, 1.8f);
  EXPECT_EQ(Filter(), "");
  EXPECT_TRUE(Argv().empty());
  lumivex::SetPrinterOption(printer_, "EFGamma", "2,5", 1, 1, -1);
  EXPECT_NE(GlobalText().find("<option name=\"EFGamma\" value=\"2.500000\"/>"), std::string::npos)
      << GlobalText();
}

TEST_F(OptionStringsTest, ChangedOptionsInEveryShapeAndLocale) {
  for (bool german : {false, true}) {
    SCOPED_TRACE(german ? "de_DE" : "C");
    if (german) {
      German();
      if (IsSkipped()) return;
    }
    Configure("<printer queue=\"lp\"/>", "");
    lumivex::PpdFile* ppd = Ppd();
    ASSERT_TRUE(ppd);
    lumivex::PpdMarkOption(ppd, "Duplex", "DuplexNoTumble");
    lumivex::PpdMarkOption(ppd, "EFCopies", "5");
    lumivex::PpdMarkOption(ppd, "EFGamma", german ? "2,25" : "2.25");
    lumivex::PpdMarkOption(ppd, "Notes1", "it's mine");
    lumivex::PpdMarkOption(ppd, "PageSize", "Custom.612x792");
    EXPECT_EQ(Filter(),
              " PageSize=Custom.612.00x792.00 Duplex=DuplexNoTumble JCLDuplex=DuplexNoTumble"
              " EFCopies=5 EFGamma=2.250000 Notes1=\"it's mine\"");
    const Options expected = {{"PageSize", "Custom.612.00x792.00"},
                              {"Duplex", "DuplexNoTumble"},
                              {"JCLDuplex", "DuplexNoTumble"},
                              {"EFCopies", "5"},
                              {"EFGamma", "2.250000"},
                              {"Notes1", "it's mine"}};
    EXPECT_EQ(LpReads(Argv()), expected);
    EXPECT_EQ(LpReadsText(Filter()), expected);
    Options ipp = IppAttributes(Queue());
    for (const auto& [name, value] : expected) EXPECT_EQ(ipp[name], value) << name;

    ASSERT_EQ(lumivex::SaveQueueOptions(Queue()), 1);
    ASSERT_EQ(lumivex::RestoreQueueOptions(Queue(), 1, 1), 1);
    EXPECT_NE(GlobalText().find("<option name=\"PageSize\" value=\"Custom.612.00x792.00\"/>"),
              std::string::npos)
        << GlobalText();
    EXPECT_NE(GlobalText().find("<option name=\"EFGamma\" value=\"2.250000\"/>"),
              std::string::npos);
    EXPECT_EQ(lumivex::RestoreQueueOptions(Queue(), 1, 1), 0);  // the snapshot is used up
  }
}

// Stored scrambled, the password is plain in the PPD: it goes to IPP and to
// the password list once, never into the arguments or the filter text.
TEST_F(OptionStringsTest, PasswordNeverOnACommandLine) {
  Configure("<printer queue=\"lp\"><option name=\"EFAccountNum\" encvalue=\"" +
                *lumivex::ScrambleValue("4711", "EFAccountNum") + "\"/></printer>",
            "");
  ASSERT_TRUE(Ppd());
  EXPECT_EQ(lumivex::PpdFindOption(Ppd(), "EFAccountNum")->text_value.str(), "4711");
  EXPECT_EQ(Filter().find("4711"), std::string::npos) << Filter();
  for (const std::string& argument : Argv()) EXPECT_FALSE(argument.starts_with("EFAccountNum"));
  EXPECT_EQ(lumivex::PasswordOptionStrings(Queue()), std::vector<std::string>{"EFAccountNum=4711"});
  EXPECT_EQ(IppAttributes(Queue())["EFAccountNum"], "4711");
}

// A print system that holds one PPD for every queue, as the CUPS driver
// downloads them.
class QueuePpdDriver : public testing_driver::TestDriver {
 public:
  using TestDriver::TestDriver;
  lumivex::PpdFile* GetQueuePPD(lumivex::Queue*) override { return ppd; }
  lumivex::PpdFile* ppd = nullptr;
};

// A password given as a queue option (as the options parsed for a queue no
// printer uses become, or set on the queue itself) is still a password when
// the queue's PPD says so: it never goes into the arguments or the filter
// text, and the paths that cannot carry one see it and refuse the job.
TEST_F(OptionStringsTest, APasswordGivenAsAQueueOptionIsStillAPassword) {
  ASSERT_TRUE(Ppd());
  lumivex::SetQueueOption(Queue(), "efaccountnum", "4711");
  lumivex::SetQueueOption(Queue(), "note", "x");
  EXPECT_EQ(Argv(), std::vector<std::string>{"note=x"});
  EXPECT_EQ(Filter(), " note=x");
  EXPECT_EQ(lumivex::PasswordOptionStrings(Queue()),
            std::vector<std::string>{"efaccountnum=4711"});

  // No printer uses the queue: the PPD its print system holds tells.
  QueuePpdDriver driver{3, "CUPS"};
  driver.AddTestQueues("other");
  driver.ppd = Ppd();
  lumivex::InstallPrintSystemForTesting(3, &driver);
  lumivex::SelectPrintSystem(3);
  lumivex::Queue* other = driver.QueueNamed("other");
  ASSERT_EQ(lumivex::ParseQueueOptions(other, "EFAccountNum=4711 note=y", 0, 1), 2);
  EXPECT_EQ(lumivex::QueueOptionArgv(other), std::vector<std::string>{"note=y"});
  EXPECT_EQ(lumivex::PasswordOptionStrings(other), std::vector<std::string>{"EFAccountNum=4711"});
  lumivex::InstallPrintSystemForTesting(3, &driver_);
  lumivex::SelectPrintSystem(3);
}

TEST_F(OptionStringsTest, QueueOptions) {
  ASSERT_TRUE(Ppd());
  lumivex::SetQueueOption(Queue(), "number-up", "1");        // its built-in default
  lumivex::SetQueueOption(Queue(), "lumivex-mode", "fast");  // filters only
  lumivex::SetQueueOption(Queue(), "job-sheets", "standard,none");
  lumivex::SetQueueOption(Queue(), "fitplot", nullptr);  // no value: bare
  EXPECT_EQ(Filter(), " fitplot job-sheets=standard,none lumivex-mode=fast");
  // BSD LPR too: a comma goes as it is (LPRng's submission refuses it).
  EXPECT_EQ(Argv(), (std::vector<std::string>{"fitplot", "job-sheets=standard,none"}));
  Options ipp = IppAttributes(Queue());
  EXPECT_EQ(ipp.count("number-up"), 0u);
  EXPECT_EQ(ipp["fitplot"], "true");
  EXPECT_EQ(ipp["lumivex-mode"], "fast");
}

TEST_F(OptionStringsTest, CommasKeptUnderCups) {
  testing_driver::TestDriver cups{1, "CUPS"};
  cups.AddTestQueues("lp");
  lumivex::InstallPrintSystemForTesting(1, &cups);
  lumivex::SelectPrintSystem(1);
  printer_->queue = cups.QueueNamed("lp");
  lumivex::SetQueueOption(printer_->queue, "job-sheets", "standard,none");
  EXPECT_EQ(lumivex::QueueOptionArgv(printer_->queue),
            std::vector<std::string>{"job-sheets=standard,none"});
  lumivex::ReleasePrintSystem();
  lumivex::InstallPrintSystemForTesting(1, nullptr);
}

// Far more options than the old fixed list of 100: none is dropped.
TEST_F(OptionStringsTest, NoOptionDroppedWhenManyDiffer) {
  ASSERT_TRUE(Ppd());
  for (int i = 0; i < 250; ++i)
    lumivex::SetQueueOption(Queue(), ("opt" + std::to_string(i)).c_str(), "v");
  EXPECT_EQ(Argv().size(), 250u);
}

// Values lp must read back whole, and (where both readers can) our own
// parser of -Z and options files as well.
TEST_F(OptionStringsTest, ValuesReadBackWhole) {
  struct Case {
    const char* value;
    bool our_parser_too;
  };
  const Case cases[] = {
      {"x y", true},      {"it's here", true},    {"say \"hi\" now", true}, {"tab\there", true},
      {"{braces}", true}, {"back\\slash", false}, {"both ' and \"", false}, {"plain", true},
      {"trail ", true},   {"=equals=", true},
  };
  ASSERT_TRUE(Ppd());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    lumivex::ClearQueueOptions(Queue());
    lumivex::SetQueueOption(Queue(), "note", c.value);
    EXPECT_EQ(LpReads(Argv())["note"], c.value);
    EXPECT_EQ(LpReadsText(Filter())["note"], c.value);
    if (!c.our_parser_too) continue;
    testing_driver::TestQueue other;
    lumivex::ParseQueueOptions(&other, Filter().c_str(), 0, 1);
    ASSERT_TRUE(lumivex::QueueOptionValue(&other, "note"));
    EXPECT_STREQ(lumivex::QueueOptionValue(&other, "note"), c.value);
  }
}

// An empty or blank value, or none, never reads back under another name: a
// bare "note" would be te=false to every reader. Bare names stay for
// options without a value, which read as "true".
TEST_F(OptionStringsTest, EmptyAndBlankValuesKeepTheirNames) {
  const struct {
    const char* name;
    const char* value;  // nullptr: none
    std::string word;
  } cases[] = {
      {"note", "", "note="},
      {"note", " ", "note=' '"},
      {"notify-recipient", " ", "notify-recipient=' '"},
      {"title", "\t", "title='\t'"},
      {"fitplot", "", "fitplot="},
      {"fitplot", nullptr, "fitplot"},
      {"nocollate", nullptr, "nocollate=true"},
      {"No", nullptr, "No=true"},
  };
  ASSERT_TRUE(Ppd());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    lumivex::ClearQueueOptions(Queue());
    lumivex::SetQueueOption(Queue(), c.name, c.value);
    const std::string expected = c.value ? c.value : "true";
    EXPECT_EQ(Argv(), std::vector<std::string>{c.word});
    EXPECT_EQ(Filter(), " " + c.word);
    EXPECT_EQ(LpReads(Argv()), (Options{{c.name, expected}}));
    EXPECT_EQ(LpReadsText(Filter()), (Options{{c.name, expected}}));
    // Over IPP the client library types the value as lp does: an empty
    // value of a boolean attribute is false.
    const bool boolean_empty = c.value && !*c.value && std::string(c.name) == "fitplot";
    EXPECT_EQ(IppAttributes(Queue()), (Options{{c.name, boolean_empty ? "false" : expected}}));
    testing_driver::TestQueue read;
    EXPECT_EQ(lumivex::ParseQueueOptions(&read, Filter().c_str(), 0, 1), 1);
    EXPECT_EQ(read.option_count, 1);
    EXPECT_STREQ(lumivex::QueueOptionValue(&read, c.name), expected.c_str());
  }
}

TEST_F(OptionStringsTest, ExclusionListAndModes) {
  ASSERT_TRUE(Ppd());
  lumivex::PpdMarkOption(Ppd(), "Duplex", "DuplexNoTumble");
  lumivex::PpdMarkOption(Ppd(), "DuplexUnit", "True");
  const char* const exclude[] = {"Duplex", nullptr};
  const char* const exclude_both[] = {"Duplex", "JCLDuplex", nullptr};
  EXPECT_EQ(lumivex::FilterOptionString(printer_, exclude_both, 3), " DuplexUnit=True");
  EXPECT_EQ(lumivex::FilterOptionString(printer_, nullptr, 1), " DuplexUnit=True");
  EXPECT_EQ(lumivex::FilterOptionString(printer_, nullptr, 2),
            " Duplex=DuplexNoTumble JCLDuplex=DuplexNoTumble");
  EXPECT_EQ(lumivex::StringInList("a", exclude), 0);
  EXPECT_EQ(lumivex::StringInList("Duplex", exclude), 1);
  EXPECT_EQ(lumivex::StringInList("Duplex", nullptr), 0);
}

TEST_F(OptionStringsTest, ClassesNeedTheCapability) {
  EXPECT_TRUE(lumivex::ListQueueClasses(Queue()).empty());
  EXPECT_EQ(lumivex::AddQueueToClasses(Queue(), {}), 0);
}

TEST_F(OptionStringsTest, RemoteQueues) {
  lumivex::ParseDeviceURI(printer_, "socket://printer.example:9100");
  EXPECT_EQ(lumivex::QueueIsRemote(Queue()), 1);
  lumivex::ParseDeviceURI(printer_, "serial:/dev/ttyUSB0?baud=9600");
  EXPECT_EQ(lumivex::QueueIsRemote(Queue()), 0);
}

// Real PPD files: a changed option and the custom size in every shape,
// under both locales.
TEST_F(OptionStringsTest, RealPpds) {
  struct Case {
    const char* package;
    const char* path;
    const char* option;
    const char* choice;
  };
  const Case cases[] = {
      {"cups-filters", "cupsfilters/Fuji_Xerox-DocuPrint_CM305_df-PDF.ppd", "Duplex",
       "DuplexNoTumble"},
      {"hp-ppd", "hp-ppd/HP/HP_Business_Inkjet_2500C_Series.ppd", "InstalledMemory", "32MB"},
  };
  for (bool german : {false, true}) {
    if (german) {
      German();
      if (IsSkipped()) return;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (german ? " de_DE" : " C"));
      auto path = marking_test::DebianPpd(c.package, c.path);
      if (!path) GTEST_SKIP() << "no PPD corpus";
      ppd_path_ = *path;
      Configure("<printer queue=\"lp\"/>", "");
      lumivex::PpdFile* ppd = Ppd();
      ASSERT_TRUE(ppd);
      EXPECT_EQ(Filter(), "");
      lumivex::PpdMarkOption(ppd, "PageSize", "Custom.300.5x400.25");
      lumivex::PpdMarkOption(ppd, c.option, c.choice);
      Options expected = {{"PageSize", "Custom.300.50x400.25"}};
      expected[c.option] = c.choice;
      EXPECT_EQ(LpReadsText(Filter()), expected);
      EXPECT_EQ(LpReads(Argv()), expected);
      Options ipp = IppAttributes(Queue());
      for (const auto& [name, value] : expected) EXPECT_EQ(ipp[name], value) << name;
    }
  }
}

}  // namespace
