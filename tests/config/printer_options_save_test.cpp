// The stored-option rules as they reach the saved files: an option is
// written while it differs from its reference value and removed once it no
// longer does.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "config/config_documents.h"
#include "config/printer_options_fixture.h"
#include "config/scramble.h"
#include "harness/sandbox.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

using printer_options_test::kXmlHead;

class SavedOptionsTest : public printer_options_test::PrinterOptionsTest {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    PrinterOptionsTest::SetUp();
    harness::FreshEtc();
    install_ = harness::ScratchDir("install");
    home_ = harness::ScratchDir("home");
    setenv("HOME", home_.c_str(), 1);
    FreeSettings();
    harness::WriteFile("/etc/tessarin.conf", std::string(kXmlHead) +
                                                 "<tessarin version=\"1.0\"><lumivex path=\"" +
                                                 install_ + "\"/></tessarin>\n");
    LoadSettings(nullptr, 0);
  }
  void TearDown() override {
    PrinterOptionsTest::TearDown();
    FreeSettings();
  }
  std::string Global() { return harness::ReadFile(install_ + "/tessarinprinter.cfg"); }
  std::string User() { return harness::ReadFile(home_ + "/.tessarinprintrc"); }

  std::string install_;
  std::string home_;
};

TEST_F(SavedOptionsTest, SavedFilesHoldOnlyOptionsThatDiffer) {
  SetPrinterOption(printer_, "Duplex", "DuplexTumble", 1, 1, -1);
  SetPrinterOption(printer_, "Resolution", "300dpi", 1, 1, -1);  // the PPD's default
  SetPrinterOption(printer_, "number-up", "4", 1, 1, -1);
  SetPrinterOption(printer_, "mirror", "false", 1, 1, -1);  // the built-in default
  SetPrinterOption(printer_, "EFAccountNum", "pw", 1, 1, -1);
  SetUserPrinterOption(printer_, "Duplex", "DuplexTumble", 1, -1);  // as the printer's
  SetUserPrinterOption(printer_, "number-up", "2", 1, -1);
  SetUserPrinterOption(printer_, "DuplexUnit", "True", 1, -1);  // never the user's
  SaveConfig();
  EXPECT_EQ(Global(), std::string(kXmlHead) +
                          "<lumivex system=\"bsd\">\n"
                          "  <printer queue=\"lp\">\n"
                          "    <option name=\"Duplex\" value=\"DuplexTumble\"/>\n"
                          "    <option name=\"number-up\" value=\"4\"/>\n"
                          "    <option name=\"EFAccountNum\" encvalue=\"" +
                          *ScrambleValue("pw", "EFAccountNum") +
                          "\"/>\n"
                          "  </printer>\n"
                          "</lumivex>\n");
  EXPECT_EQ(User(), std::string(kXmlHead) +
                        "<lumivex>\n"
                        "  <printer queue=\"lp\">\n"
                        "    <option name=\"number-up\" value=\"2\"/>\n"
                        "  </printer>\n"
                        "</lumivex>\n");

  // Back at the reference values: the elements go from the next save.
  SetPrinterOption(printer_, "Duplex", "None", 1, 1, -1);
  SetPrinterOption(printer_, "number-up", "1", 1, 1, -1);
  SetPrinterOption(printer_, "EFAccountNum", "", 1, 1, -1);
  SetUserPrinterOption(printer_, "number-up", "1", 1, -1);
  SaveConfig();
  EXPECT_EQ(Global(), std::string(kXmlHead) +
                          "<lumivex system=\"bsd\">\n"
                          "  <printer queue=\"lp\"/>\n"
                          "</lumivex>\n");
  // The printer stores none now, so the user's 1 is kept as the user's own.
  EXPECT_EQ(User(), std::string(kXmlHead) +
                        "<lumivex>\n"
                        "  <printer queue=\"lp\">\n"
                        "    <option name=\"number-up\" value=\"1\"/>\n"
                        "  </printer>\n"
                        "</lumivex>\n");
}

// The user's file holds the user's passwords, only scrambled: made anew, it
// is readable by that user alone, whatever the umask. A file that is there
// already keeps the mode its owner gave it.
TEST_F(SavedOptionsTest, TheUsersFileMadeAnewIsTheirsAloneToRead) {
  const mode_t old_mask = umask(022);
  SetUserPrinterOption(printer_, "EFAccountNum", "4711", 1, -1);
  SaveConfig();
  struct stat st {};
  ASSERT_EQ(stat((home_ + "/.tessarinprintrc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(User().find("encvalue"), std::string::npos) << User();

  ASSERT_EQ(chmod((home_ + "/.tessarinprintrc").c_str(), 0640), 0);
  SetUserPrinterOption(printer_, "EFAccountNum", "4712", 1, -1);
  SaveConfig();
  ASSERT_EQ(stat((home_ + "/.tessarinprintrc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  umask(old_mask);
}

}  // namespace
}  // namespace lumivex
