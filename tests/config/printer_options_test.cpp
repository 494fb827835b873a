// Printer options: where a stored and a current value come from, and the
// rules by which options are stored in (or removed from) the global and the
// per-user document, observed in the documents as they are saved.
#include <string>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/printer_options_fixture.h"
#include "config/queue_option_parse.h"
#include "config/scramble.h"
#include "ppd/conflicts.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "printsys/queue.h"

namespace lumivex {
namespace {

using marking_test::Marked;
using printer_options_test::PrinterOptionsTest;

std::string Scrambled(const char* value, const char* key) { return *ScrambleValue(value, key); }

TEST_F(PrinterOptionsTest, StoredValueLookupChain) {
  std::string encvalue = Scrambled("s3cret", "EFAccountNum");
  Configure(
      "<printer queue=\"lp\"><option name=\"number-up\" value=\"2\"/>"
      "<OPTION name=\"Duplex\" value=\"DuplexTumble\"/>"
      "<option name=\"EFAccountNum\" value=\"plain\" encvalue=\"" +
          encvalue +
          "\"/>"
          "<option name=\"gamma\"/><option name=\"Hue\" value=\"9\"/></printer>",
      "<printer queue=\"lp\"><option name=\"Resolution\" value=\"600dpi\"/></printer>");
  struct Case {
    Printer* printer;
    const char* name;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {nullptr, "gamma", "1000"},               // the built-in table
      {nullptr, "Orientation-Requested", "3"},  // in any letter case
      {nullptr, "copies", nullptr},
      {printer_, "number-up", "2"},          // the printer's element first
      {printer_, "Duplex", "DuplexTumble"},  // element name in any case
      {printer_, "EFAccountNum", "s3cret"},  // encvalue wins over value
      {printer_, "gamma", nullptr},          // an element without a value ends the search
      {printer_, "hue", "0"},                // option names are exact: "Hue" is another
      {printer_, "orientation-requested", "3"},
      {printer_, "Resolution", "300dpi"},  // the PPD default; the user's choice is not read
      {printer_, "EFCopies", "1"},         // an integer option's default
      {printer_, "Notes1", nullptr},       // never a text option's default
      {printer_, "NoSuchOption", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> value = GetPrinterOption(c.printer, c.name);
    if (c.expected) {
      EXPECT_EQ(value, std::string(c.expected));
    } else {
      EXPECT_FALSE(value) << *value;
    }
  }
  EXPECT_FALSE(GetPrinterOption(printer_, nullptr));
}

TEST_F(PrinterOptionsTest, CurrentValueFromThePpdThenTheQueue) {
  SetQueueOption(Queue(), "copies", "4");
  SetQueueOption(Queue(), "Duplex", "queue-side");
  SetPrinterOption(printer_, "EFCopies", "17", 0, 0, 0);
  SetPrinterOption(printer_, "Notes1", "a note", 0, 0, 0);
  EXPECT_STREQ(GetCurrentOptionValue(printer_, "EFCopies"), "17");
  EXPECT_STREQ(GetCurrentOptionValue(printer_, "EFGamma"), "1.800000");
  EXPECT_STREQ(GetCurrentOptionValue(printer_, "Notes1"), "a note");
  EXPECT_STREQ(GetCurrentOptionValue(printer_, "Duplex"), "None");  // the PPD before the queue
  EXPECT_STREQ(GetCurrentOptionValue(printer_, "copies"), "4");
  // No marked choice: the queue's value.
  EXPECT_STREQ(GetCurrentOptionValue(printer_, "InputSlot"), nullptr);
  SetQueueOption(Queue(), "InputSlot", "Tray9");
  EXPECT_STREQ(GetCurrentOptionValue(printer_, "InputSlot"), "Tray9");
  EXPECT_EQ(GetCurrentOptionValue(nullptr, "copies"), nullptr);
  EXPECT_STREQ(GetPrinterQueueOption(printer_, "copies"), "4");
  EXPECT_EQ(GetPrinterQueueOption(nullptr, "copies"), nullptr);
}

TEST_F(PrinterOptionsTest, AnOptionIsStoredOnlyWhileItDiffersFromItsReference) {
  struct Step {
    const char* name;
    const char* value;
    int scramble;
    int result;
    const char* options;  // the printer element's children afterwards
  };
  const std::string secret = Scrambled("secret", "EFAccountNum");
  const std::string secret_option =
      "    <option name=\"EFAccountNum\" encvalue=\"" + secret + "\"/>\n";
  const Step steps[] = {
      {"Duplex", "DuplexNoTumble", 0, 1,
       "    <option name=\"Duplex\" value=\"DuplexNoTumble\"/>\n"},
      {"Duplex", "None", 0, 1, ""},  // the PPD's default: removed
      {"Duplex", "None", 0, 0, ""},  // nothing left to remove
      {"copies", "1", 0, 1, "    <option name=\"copies\" value=\"1\"/>\n"},  // no built-in default
      {"number-up", "1", 0, 0, "    <option name=\"copies\" value=\"1\"/>\n"},
      {"number-up", "2", 0, 1,
       "    <option name=\"copies\" value=\"1\"/>\n    <option name=\"number-up\" value=\"2\"/>\n"},
      {"number-up", "1", 0, 1, "    <option name=\"copies\" value=\"1\"/>\n"},
      {"copies", "1", -1, 1, "    <option name=\"copies\" value=\"1\"/>\n"},
      {"EFCopies", "5", -1, 1,
       "    <option name=\"copies\" value=\"1\"/>\n    <option name=\"EFCopies\" value=\"5\"/>\n"},
      {"EFCopies", "1", -1, 1, "    <option name=\"copies\" value=\"1\"/>\n"},
      {"copies", nullptr, 0, 1, "    <option name=\"copies\" value=\"\"/>\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.name) + "=" + (step.value ? step.value : "(none)"));
    SetGlobalConfigChanged(0);
    EXPECT_EQ(SetPrinterOption(printer_, step.name, step.value, 1, 0, step.scramble), step.result);
    EXPECT_EQ(GlobalConfigChanged(), step.result);
    std::string options = step.options;
    EXPECT_EQ(GlobalText(),
              "<lumivex system=\"bsd\">\n" +
                  (options.empty() ? "  <printer queue=\"lp\"/>\n"
                                   : "  <printer queue=\"lp\">\n" + options + "  </printer>\n") +
                  "</lumivex>\n");
  }
  // A text option flagged Password is stored scrambled, never in plain text.
  EXPECT_EQ(RemoveOptionElement(printer_->global_element, "copies"), 1);
  EXPECT_EQ(SetPrinterOption(printer_, "EFAccountNum", "secret", 1, 0, -1), 1);
  EXPECT_EQ(GlobalText(), "<lumivex system=\"bsd\">\n  <printer queue=\"lp\">\n" + secret_option +
                              "  </printer>\n</lumivex>\n");
  EXPECT_EQ(GlobalText().find("\"secret\""), std::string::npos);
  // Its default is the empty text.
  EXPECT_EQ(SetPrinterOption(printer_, "EFAccountNum", "", 1, 0, -1), 1);
  EXPECT_EQ(GlobalText(), "<lumivex system=\"bsd\">\n  <printer queue=\"lp\"/>\n</lumivex>\n");
}

TEST_F(PrinterOptionsTest, SettingMarksThePpdOrTheQueue) {
  EXPECT_EQ(SetPrinterOption(printer_, "Duplex", "DuplexNoTumble", 0, 1, 0), 0);  // store 0: 0
  EXPECT_EQ(Marked(Ppd(), "Duplex"), "DuplexNoTumble");
  EXPECT_TRUE(PpdFindOption(Ppd(), "Duplex")->state & kPpdStateUserSet);
  SetPrinterOption(printer_, "Resolution", "600dpi", 0, 0, 0);
  EXPECT_FALSE(PpdFindOption(Ppd(), "Resolution")->state & kPpdStateUserSet);
  SetPrinterOption(printer_, "job-sheets", "standard,none", 0, 0, 0);
  EXPECT_STREQ(QueueOptionValue(Queue(), "job-sheets"), "standard,none");
  EXPECT_EQ(QueueOptionValue(Queue(), "Duplex"), nullptr);
  // The driver may take an option for itself.
  SetPrinterOption(printer_, "landscape", "", 0, 0, 0);
  EXPECT_STREQ(QueueOptionValue(Queue(), "orientation-requested"), "4");
  EXPECT_EQ(GlobalConfigChanged(), 0);
  EXPECT_EQ(PrinterConflicts(printer_), 1);  // long-edge duplexing without the unit
  EXPECT_EQ(PrinterConflicts(nullptr), 0);
  EXPECT_EQ(SetPrinterOption(nullptr, "Duplex", "None", 1, 0, 0), 0);
  EXPECT_EQ(SetPrinterOption(printer_, nullptr, "None", 1, 0, 0), 0);
}

TEST_F(PrinterOptionsTest, UserOptionsAreKeptOnlyWhereTheyDifferFromThePrinters) {
  Configure(
      "<printer queue=\"lp\"><option name=\"Resolution\" value=\"600dpi\"/>"
      "<option name=\"EFAccountNum\" encvalue=\"" +
          Scrambled("s3cret", "EFAccountNum") + "\"/></printer>",
      "<printer queue=\"lp\"><option name=\"Resolution\" value=\"1200dpi\"/></printer>");
  const std::string empty_user = "<lumivex>\n  <printer queue=\"lp\"/>\n</lumivex>\n";
  // Equal to the printer's stored value: the user's element goes.
  EXPECT_EQ(SetUserPrinterOption(printer_, "Resolution", "600dpi", 1, 0), 1);
  EXPECT_EQ(UserText(), empty_user);
  EXPECT_EQ(UserConfigChanged(), 1);
  // No stored value: written even when it equals the PPD's default.
  EXPECT_EQ(SetUserPrinterOption(printer_, "Duplex", "None", 1, 0), 1);
  EXPECT_EQ(UserText(),
            "<lumivex>\n  <printer queue=\"lp\">\n    <option name=\"Duplex\" value=\"None\"/>\n"
            "  </printer>\n</lumivex>\n");
  EXPECT_EQ(SetUserPrinterOption(printer_, "Duplex", "DuplexTumble", 1, 0), 1);
  EXPECT_EQ(Marked(Ppd(), "Duplex"), "DuplexTumble");
  RemoveUserPrinterOption(printer_, "Duplex", 1);
  // Scrambled values compare unscrambled.
  EXPECT_EQ(SetUserPrinterOption(printer_, "EFAccountNum", "s3cret", 1, -1),
            0);  // nothing to remove
  EXPECT_EQ(UserText(), empty_user);
  EXPECT_EQ(SetUserPrinterOption(printer_, "EFAccountNum", "other", 1, -1), 1);
  EXPECT_EQ(UserText(),
            "<lumivex>\n  <printer queue=\"lp\">\n    <option name=\"EFAccountNum\" encvalue=\"" +
                Scrambled("other", "EFAccountNum") + "\"/>\n  </printer>\n</lumivex>\n");
  // The global document is never touched.
  EXPECT_EQ(GlobalConfigChanged(), 0);
}

TEST_F(PrinterOptionsTest, UserOptionResults) {
  // Installable options are never per-user: a non-zero result, nothing changed.
  EXPECT_EQ(SetUserPrinterOption(printer_, "DuplexUnit", "True", 1, 0), 1);
  EXPECT_EQ(Marked(Ppd(), "DuplexUnit"), "False");
  EXPECT_EQ(UserConfigChanged(), 0);
  // Store 0: the marking's result.
  EXPECT_EQ(SetUserPrinterOption(printer_, "Duplex", "DuplexNoTumble", 0, 0), 1);  // one conflict
  EXPECT_EQ(SetUserPrinterOption(printer_, "Duplex", "None", 0, 0), 0);
  EXPECT_EQ(SetUserPrinterOption(printer_, "EFCopies", "3", 0, 0), 1);
  EXPECT_EQ(SetUserPrinterOption(printer_, "Duplex", "Sideways", 0, 0), kPpdMarkFailed);
  EXPECT_EQ(SetUserPrinterOption(printer_, "copies", "3", 0, 0), 0);
  EXPECT_STREQ(QueueOptionValue(Queue(), "copies"), "3");
  EXPECT_EQ(UserConfigChanged(), 0);
  EXPECT_EQ(SetUserPrinterOption(nullptr, "copies", "3", 1, 0), 0);
}

TEST_F(PrinterOptionsTest, ParsedJobOptionsReachThePpdOrTheQueue) {
  // As the front end parses a job's options: nothing is stored.
  EXPECT_EQ(ParseQueueOptions(Queue(), "Duplex=DuplexTumble EFCopies=5 copies=2 nofitplot", 0, 1),
            4);
  EXPECT_EQ(Marked(Ppd(), "Duplex"), "DuplexTumble");
  EXPECT_TRUE(PpdFindOption(Ppd(), "Duplex")->state & kPpdStateUserSet);
  EXPECT_TRUE(PpdFindOption(Ppd(), "EFCopies")->state & kPpdStateUserSet);
  EXPECT_EQ(PpdFindOption(Ppd(), "EFCopies")->value.integer, 5);
  EXPECT_EQ(QueueOptionValue(Queue(), "Duplex"), nullptr);
  EXPECT_STREQ(QueueOptionValue(Queue(), "copies"), "2");
  EXPECT_STREQ(QueueOptionValue(Queue(), "fitplot"), "false");
  EXPECT_EQ(GlobalConfigChanged(), 0);
  const std::string empty = "<lumivex system=\"bsd\">\n  <printer queue=\"lp\"/>\n</lumivex>\n";
  EXPECT_EQ(GlobalText(), empty);

  // Stored: a name=value word is scrambled as its PPD option asks ...
  EXPECT_EQ(ParseQueueOptions(Queue(), "EFAccountNum=1234", 1, 1), 1);
  EXPECT_EQ(GlobalText(),
            "<lumivex system=\"bsd\">\n  <printer queue=\"lp\">\n    <option name=\"EFAccountNum\" "
            "encvalue=\"" +
                Scrambled("1234", "EFAccountNum") + "\"/>\n  </printer>\n</lumivex>\n");
  // ... a bare word is stored plain.
  Configure("<printer queue=\"lp\"/>", "<printer queue=\"lp\"/>");
  EXPECT_EQ(ParseQueueOptions(Queue(), "EFAccountNum", 1, 1), 1);
  EXPECT_EQ(GlobalText(),
            "<lumivex system=\"bsd\">\n  <printer queue=\"lp\">\n    <option name=\"EFAccountNum\" "
            "value=\"true\"/>\n  </printer>\n</lumivex>\n");
}

TEST_F(PrinterOptionsTest, StoringForTheUserWithoutAUserElementGivesZero) {
  Configure("<printer queue=\"lp\"/>", "");
  ASSERT_EQ(printer_->user_element, nullptr);
  EXPECT_EQ(SetUserPrinterOption(printer_, "Duplex", "DuplexTumble", 1, 0), 0);
  EXPECT_EQ(SetUserPrinterOption(printer_, "copies", "2", 1, 0), 0);
  EXPECT_EQ(UserConfigChanged(), 0);
  // The choice still reaches the PPD and the queue.
  EXPECT_EQ(Marked(Ppd(), "Duplex"), "DuplexTumble");
  EXPECT_STREQ(QueueOptionValue(Queue(), "copies"), "2");
  EXPECT_EQ(RemoveUserPrinterOption(printer_, "copies", 1), 0);
  EXPECT_EQ(QueueOptionValue(Queue(), "copies"), nullptr);
}

TEST_F(PrinterOptionsTest, Removing) {
  SetPrinterOption(printer_, "copies", "2", 1, 0, 0);
  SetUserPrinterOption(printer_, "copies", "3", 1, 0);
  SetGlobalConfigChanged(0);
  SetUserConfigChanged(0);
  EXPECT_EQ(RemoveUserPrinterOption(printer_, "copies", 0), 1);
  EXPECT_EQ(QueueOptionValue(Queue(), "copies"), nullptr);
  EXPECT_EQ(UserConfigChanged(), 0);
  EXPECT_EQ(RemoveUserPrinterOption(printer_, "copies", 1), 1);
  EXPECT_EQ(UserConfigChanged(), 1);
  EXPECT_EQ(UserText(), "<lumivex>\n  <printer queue=\"lp\"/>\n</lumivex>\n");
  EXPECT_EQ(RemovePrinterOption(printer_, "copies", 1), 1);
  EXPECT_EQ(GlobalConfigChanged(), 1);
  EXPECT_EQ(GlobalText(), "<lumivex system=\"bsd\">\n  <printer queue=\"lp\"/>\n</lumivex>\n");
  EXPECT_EQ(RemovePrinterOption(printer_, "copies", 1), 0);
  EXPECT_EQ(RemovePrinterOption(nullptr, "copies", 1), 0);
}

TEST_F(PrinterOptionsTest, APrinterWithoutAQueueTakesEveryOption) {
  printer_->queue = nullptr;
  EXPECT_EQ(SetPrinterOption(printer_, "copies", "2", 1, 1, -1), 1);
  EXPECT_EQ(SetPrinterOption(printer_, "number-up", "1", 1, 0, 0), 0);
  EXPECT_EQ(SetUserPrinterOption(printer_, "copies", "3", 1, -1), 1);
  EXPECT_EQ(SetUserPrinterOption(printer_, "copies", "3", 0, 0), 0);
  EXPECT_EQ(GetPrinterQueueOption(printer_, "copies"), nullptr);
  EXPECT_EQ(GetCurrentOptionValue(printer_, "copies"), nullptr);
  EXPECT_EQ(GetPrinterOption(printer_, "copies"), std::string("2"));
  EXPECT_EQ(RemovePrinterOption(printer_, "copies", 1), 1);
  EXPECT_EQ(RemoveUserPrinterOption(printer_, "copies", 1), 1);
  EXPECT_EQ(ResetPrinterOptions(printer_, 0, 1), 1);
  EXPECT_EQ(ResetPrinterOptions(printer_, 1, 1), 1);
  PruneUserOptions(printer_);
  SetPrinterOption(printer_, "Duplex", "DuplexNoTumble", 0, 0, 0);
  EXPECT_EQ(ClearOtherChoices(Ppd(), nullptr, nullptr, 0), 2);
  EXPECT_EQ(PpdMarkQueueOptions(nullptr), 0);
}

TEST_F(PrinterOptionsTest, LongValuesAndLongScrambledValues) {
  std::string long_value;
  for (int i = 0; i < 3000; ++i) long_value += static_cast<char>('!' + i % 90);
  EXPECT_EQ(SetPrinterOption(printer_, "EFAccountNum", long_value.c_str(), 1, 0, -1), 1);
  // The PPD keeps the text limit (and no double quotes); the document keeps
  // the whole value, scrambled.
  PpdOption* account = PpdFindOption(Ppd(), "EFAccountNum");
  EXPECT_EQ(account->text_value.size(), 512u);
  EXPECT_EQ(GetCurrentOptionValue(printer_, "EFAccountNum"),
            std::string(account->text_value.c_str()));
  EXPECT_EQ(GetPrinterOption(printer_, "EFAccountNum"), long_value);
  xmlNodePtr option = testing_driver::ChildNamed(printer_->global_element, "option");
  EXPECT_EQ(XmlProp(option, "encvalue")->size(), 2 * long_value.size());
  // The same value read back when the PPD is loaded afresh.
  std::string expected;
  for (char c : long_value)
    if (c != '"') expected += c;
  expected.resize(512);
  EXPECT_EQ(account->text_value.view(), expected);
  printer_->ppd.reset();
  LoadPrinterPpd(printer_);
  EXPECT_EQ(PpdFindOption(printer_->ppd.get(), "EFAccountNum")->text_value.view(), expected);
  // A user's long value too.
  EXPECT_EQ(SetUserPrinterOption(printer_, "EFAccountNum", (long_value + "!").c_str(), 1, -1), 1);
  EXPECT_EQ(
      XmlProp(testing_driver::ChildNamed(printer_->user_element, "option"), "encvalue")->size(),
      2 * long_value.size() + 2);
}

}  // namespace
}  // namespace lumivex
