// Importing a printer from an exported element: malformed elements are
// refused with the message, and the PPD path is taken under the install
// directory when relative. (Creating the printer itself comes later.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_documents.h"
#include "config/config_fixture.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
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

}  // namespace
