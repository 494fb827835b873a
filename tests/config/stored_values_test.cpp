// Values that reach the configuration documents are stored as UTF-8, so the
// saved file always reads back: bytes of another codeset are converted, and
// control characters that XML cannot hold are refused with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_options_fixture.h"
#include "config/scramble.h"
#include "harness/message_capture.h"

namespace lumivex {
namespace {

using printer_options_test::PrinterOptionsTest;

// The document as saved, parsed again: what the next start would see.
std::string ReadBack(xmlDocPtr doc) {
  std::string text = testing_driver::DocText(doc);
  XmlDoc again(xmlReadMemory(text.data(), static_cast<int>(text.size()), "saved.xml", nullptr, 0));
  if (!again) return "(does not parse): " + text;
  return testing_driver::DocText(again.get());
}

struct EntryPoint {
  const char* name;
  std::function<int(const char* name, const char* value)> set;
  bool user_document;
};

// Made for each test: they point at that test's printer.
std::vector<EntryPoint> EntryPoints(Printer** printer) {
  return {
      {"SetGlobalOption", [](const char* n, const char* v) { return SetGlobalOption(n, v, 0); },
       false},
      {"SetGlobalOption scrambled",
       [](const char* n, const char* v) { return SetGlobalOption(n, v, 1); }, false},
      {"SetUserGlobalOption",
       [](const char* n, const char* v) { return SetUserGlobalOption(n, v, 1, 0); }, true},
      {"SetPrinterOption",
       [printer](const char* n, const char* v) {
         return SetPrinterOption(*printer, n, v, 1, 1, 0);
       },
       false},
      {"SetUserPrinterOption",
       [printer](const char* n, const char* v) {
         return SetUserPrinterOption(*printer, n, v, 1, 0);
       },
       true},
      {"RenamePrinter",
       [printer](const char*, const char* v) {
         RenamePrinter(*printer, v);
         return 1;
       },
       false},
  };
}

TEST_F(PrinterOptionsTest, ValuesOfAnotherCodesetAreStoredAsUtf8) {
  for (const EntryPoint& point : EntryPoints(&printer_)) {
    for (const char* value : {"caf\xe9", "caf\xe9 noir", "\xe9t\xe9"}) {
      SCOPED_TRACE(std::string(point.name) + " " + value);
      Configure("<printer queue=\"lp\"/>", "<printer queue=\"lp\"/>");
      EXPECT_EQ(point.set("note", value), 1);
      xmlDocPtr doc = point.user_document ? UserConfig() : GlobalConfig();
      // libxml2 writes the characters as references (&#xE9;) into a
      // document that declares no encoding.
      std::string back = ReadBack(doc);
      if (!strstr(point.name, "scrambled")) {
        EXPECT_NE(back.find("&#xE9;"), std::string::npos) << back;
      }
      EXPECT_EQ(back, testing_driver::DocText(doc));  // exactly what was stored
    }
  }
  // Scrambled, the converted value is what comes back.
  Configure("<printer queue=\"lp\"/>", "<printer queue=\"lp\"/>");
  SetGlobalOption("pw", "caf\xe9", 1);
  xmlNodePtr option = testing_driver::ChildNamed(testing_driver::RootOf(GlobalConfig()), "option");
  EXPECT_EQ(UnscrambleValue(XmlProp(option, "encvalue").value_or("").c_str(), "pw"), "caf\xc3\xa9");
  // The value in memory is the stored one.
  SetGlobalOption("server", "h\xf4te", 0);
  EXPECT_STREQ(GetGlobalOption("server"), "h\xc3\xb4te");
  EXPECT_EQ(GetStoredGlobalOption("server"), "h\xc3\xb4te");
}

TEST_F(PrinterOptionsTest, ControlCharactersAreRefusedAndNothingChanges) {
  for (const EntryPoint& point : EntryPoints(&printer_)) {
    for (const char* value : {"a\x01z", "\x1b[2J", "x\xef\xbf\xbe"}) {
      SCOPED_TRACE(std::string(point.name) + " " + value);
      Configure("<printer queue=\"lp\"/>", "<printer queue=\"lp\"/>");
      const std::string global = testing_driver::DocText(GlobalConfig());
      const std::string user = testing_driver::DocText(UserConfig());
      harness::MessageCapture capture;
      const int result = point.set("note", value);
      if (std::string(point.name) != "RenamePrinter") {
        EXPECT_EQ(result, 0);
      }
      EXPECT_EQ(testing_driver::DocText(GlobalConfig()), global);
      EXPECT_EQ(testing_driver::DocText(UserConfig()), user);
      EXPECT_EQ(GlobalConfigChanged() + UserConfigChanged(), 0);
      ASSERT_EQ(capture.messages().size(), 1u);
      EXPECT_EQ(capture.messages()[0].find("Unable to store "), 0u);
      EXPECT_EQ(capture.messages()[0].find('\x1b'), std::string::npos);
    }
  }
  EXPECT_EQ(printer_->queue_name, "lp");
  // Tab, line feed and carriage return are characters XML holds.
  EXPECT_EQ(SetGlobalOption("note", "a\tb\nc\rd", 0), 1);
  EXPECT_NE(ReadBack(GlobalConfig()).find("a&#9;b&#10;c&#13;d"), std::string::npos);
}

TEST_F(PrinterOptionsTest, NamesOfAnotherCodesetAreStoredAsUtf8) {
  EXPECT_EQ(SetPrinterOption(printer_, "Not\xe9", "1", 1, 0, 0), 1);
  RenamePrinter(printer_, "caf\xe9");
  EXPECT_EQ(printer_->queue_name, "caf\xc3\xa9");
  EXPECT_EQ(ReadBack(GlobalConfig()),
            std::string(printer_options_test::kXmlHead) +
                "<lumivex system=\"bsd\">\n  <printer queue=\"caf&#xE9;\">\n"
                "    <option name=\"Not&#xE9;\" value=\"1\"/>\n  </printer>\n</lumivex>\n");
  EXPECT_EQ(XmlProp(printer_->user_element, "queue"), "caf\xc3\xa9");
  EXPECT_EQ(GetPrinterOption(printer_, "Not\xc3\xa9"), "1");
  // The caller's own spelling finds what it stored.
  EXPECT_EQ(GetPrinterOption(printer_, "Not\xe9"), "1");
  EXPECT_EQ(SetGlobalOption("d\xe9j\xe0", "x", 0), 1);
  EXPECT_STREQ(GetGlobalOption("d\xe9j\xe0"), "x");
  EXPECT_EQ(GetStoredGlobalOption("d\xe9j\xe0"), "x");
  EXPECT_STREQ(GetGlobalOption("d\xc3\xa9j\xc3\xa0"), "x");
}

}  // namespace
}  // namespace lumivex
