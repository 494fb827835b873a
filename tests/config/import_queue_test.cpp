// Importing a printer from an exported element: malformed elements are
// refused with the message, the PPD path is taken under the install
// directory when relative, and the printer is made with the element's flags
// and stored options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <filesystem>

#include "config/config_documents.h"
#include "config/config_fixture.h"
#include "config/printer_attributes.h"
#include "config/printer_lifecycle.h"
#include "config/scramble.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "ppd/marking_fixture.h"
#include "printsys/queue.h"
#include "printsys/test_driver.h"
#include "runtime/settings.h"

namespace {

using harness::MessageCapture;
using testing_driver::ParseXml;

struct ImportCase {
  const char* name;
  const char* element;
  std::vector<std::string> messages;
};

TEST(ImportQueue, RefusesWhatItCannotImport) {
  const std::vector<ImportCase> cases = {
      {"not a printer element", "<queue device='lpd://h/q' ppd='x.ppd' queue='q'/>", {}},
      {"name compared exactly", "<Printer device='lpd://h/q' ppd='x.ppd' queue='q'/>", {}},
      {"no device",
       "<printer ppd='x.ppd' queue='q'/>",
       {"Unable to import queue, invalid format."}},
      {"blank ppd",
       "<printer device='lpd://h/q' ppd=' \t' queue='q'/>",
       {"Unable to import queue, invalid format."}},
      {"no queue",
       "<printer device='lpd://h/q' ppd='x.ppd'/>",
       {"Unable to import queue, invalid format."}},
  };
  for (const ImportCase& c : cases) {
    auto doc = ParseXml(c.element);
    MessageCapture capture;
    EXPECT_EQ(lumivex::ImportQueue(xmlDocGetRootElement(doc.get())), nullptr) << c.name;
    EXPECT_EQ(capture.messages(), c.messages) << c.name;
  }
  MessageCapture capture;
  EXPECT_EQ(lumivex::ImportQueue(nullptr), nullptr);
  EXPECT_TRUE(capture.messages().empty());
}

TEST(ImportQueue, RelativePpdPathsAreReadUnderTheInstallDirectory) {
  REQUIRE_SANDBOX();
  std::string install = harness::ScratchDir("install");
  int status = harness::RunInChild([&] {
    lumivex::LoadSettings(install.c_str(), lumivex::kSettingsSystemOnly);
    for (const char* ppd : {"ppd/C/x.ppd", "/abs/y.ppd"}) {
      auto doc = ParseXml(std::string("<printer device='lpd://h/q' queue='q' ppd='") + ppd + "'/>");
      MessageCapture capture;
      if (lumivex::ImportQueue(xmlDocGetRootElement(doc.get()))) return 2;
      std::string path = ppd[0] == '/' ? ppd : install + "/" + ppd;
      // The file is missing: the header reader says so, then the import fails.
      if (capture.messages().size() != 2) return 3;
      if (capture.messages()[1] != "Unable to parse PPD file '" + path + "' for queue 'q'.")
        return 4;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// The test driver, making the queues it is asked for unless told to refuse.
class ImportDriver : public testing_driver::TestDriver {
 public:
  using TestDriver::TestDriver;
  bool refuse = false;
  lumivex::Queue* AddQueue(const char* name, const char*, const char*, const char*, const char*,
                           const char*, int raw, int) override {
    calls.push_back(std::string("AddQueue ") + name + " raw=" + std::to_string(raw));
    if (refuse) return nullptr;
    AddTestQueue(name);
    return QueueNamed(name);
  }
};

class ImportQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    testing_driver::ResetConfigState();
    harness::FreshEtc();
    const std::string install = harness::ScratchDir("install");
    testing_driver::UseInstallDir(install);
    std::filesystem::create_directories(install + "/ppd/C");
    harness::WriteFile(install + "/ppd/C/a.ppd", marking_test::kMarkingPpd);
    lumivex::InstallPrintSystemForTesting(3, &driver_);
    lumivex::SelectPrintSystem(3);
    lumivex::SetGlobalConfig(ParseXml("<lumivex system=\"bsd\"/>"));
  }
  void TearDown() override {
    testing_driver::ResetConfigState();
    lumivex::FreeSettings();
  }
  lumivex::Printer* Import(const std::string& queue, const std::string& attributes,
                           const std::string& content = "") {
    auto doc = ParseXml("<printer device='socket://host:9100' ppd='ppd/C/a.ppd' queue='" + queue +
                        "' " + attributes + ">" + content + "</printer>");
    return lumivex::ImportQueue(xmlDocGetRootElement(doc.get()));
  }
  // The printer element of a queue in the global document, as saved.
  static std::string ElementText(const std::string& queue) {
    std::string text = testing_driver::DocText(lumivex::GlobalConfig());
    size_t at = text.find("queue=\"" + queue + "\"");
    if (at == std::string::npos) return "";
    at = text.rfind("<printer", at);
    return text.substr(at, text.find("</printer>", at) - at);
  }

  ImportDriver driver_{3, "BSD LPR"};
};

TEST_F(ImportQueueTest, FlagsAreTrueOnlyWhereTheElementSaysSo) {
  struct Case {
    const char* queue;
    const char* attributes;
    const char* qvx;
    const char* monitor;
    const char* planetpress;
    int raw;
  } cases[] = {
      {"none", "", "false", "false", "false", 0},
      {"qvx", "use-qvx='yes'", "true", "false", "false", 0},
      {"monitor", "use-qvx='no' periodic-monitor='true' planetpress='false'", "false", "true",
       "false", 0},
      {"planet", "planetpress='1' raw='true'", "false", "false", "true", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    MessageCapture capture;
    lumivex::Printer* printer = Import(c.queue, c.attributes);
    ASSERT_TRUE(printer);
    EXPECT_TRUE(capture.messages().empty()) << capture.messages()[0];
    EXPECT_EQ(lumivex::GetPrinterAttr(printer, "use-qvx").value_or("-"), c.qvx);
    EXPECT_EQ(lumivex::GetPrinterAttr(printer, "periodic-monitor").value_or("-"), c.monitor);
    EXPECT_EQ(lumivex::GetPrinterAttr(printer, "planetpress").value_or("-"), c.planetpress);
    EXPECT_EQ(lumivex::PrinterIsRaw(printer), c.raw);
    const std::string add = std::string("AddQueue ") + c.queue + " raw=" + std::to_string(c.raw);
    EXPECT_NE(std::find(driver_.calls.begin(), driver_.calls.end(), add), driver_.calls.end())
        << add;
  }
}

// The element's options, plain or scrambled, in any letter case, are marked
// and stored with the new printer; an option without a name is passed over.
TEST_F(ImportQueueTest, StoredOptionsComeAlong) {
  const std::string pin = *lumivex::ScrambleValue("4711", "pin");
  lumivex::Printer* printer = Import("q", "",
                                     "<option name='Duplex' value='DuplexNoTumble'/>"
                                     "<OPTION name='copies' value='2'/><option value='nameless'/>"
                                     "<option name='pin' encvalue='" +
                                         pin + "'/>");
  ASSERT_TRUE(printer);
  ASSERT_TRUE(printer->ppd);
  EXPECT_EQ(marking_test::Marked(printer->ppd.get(), "Duplex"), "DuplexNoTumble");
  EXPECT_STREQ(lumivex::QueueOptionValue(printer->queue, "copies"), "2");
  EXPECT_STREQ(lumivex::QueueOptionValue(printer->queue, "pin"), "4711");
  const std::string element = ElementText("q");
  EXPECT_NE(element.find("<option name=\"Duplex\" value=\"DuplexNoTumble\"/>"), std::string::npos)
      << element;
  EXPECT_NE(element.find("<option name=\"copies\" value=\"2\"/>"), std::string::npos) << element;
  EXPECT_NE(element.find("<option name=\"pin\" encvalue=\"" + pin + "\"/>"), std::string::npos)
      << element;
  EXPECT_EQ(element.find("nameless"), std::string::npos) << element;
}

TEST_F(ImportQueueTest, AQueueThePrintSystemRefusesIsReported) {
  driver_.refuse = true;
  MessageCapture capture;
  EXPECT_EQ(Import("q", ""), nullptr);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Failed to create queue 'q'."});
  EXPECT_EQ(lumivex::FirstPrinter(), nullptr);
  EXPECT_EQ(ElementText("q"), "");
}

}  // namespace
