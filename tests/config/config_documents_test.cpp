#include "config/config_documents.h"

#include <cups/file.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/core.h"
#include "config/scramble.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "printsys/queue.h"
#include "printsys/test_driver.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

using harness::MessageCapture;
using testing_driver::ChildNamed;
using testing_driver::DocText;
using testing_driver::ParseXml;
using testing_driver::RootOf;
using testing_driver::TestDriver;

const char kXmlHead[] = "<?xml version=\"1.0\"?>\n";

// A sandbox with /etc/tessarin.conf naming an install directory, and a home.
class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    testing_driver::ResetConfigState();
    harness::FreshEtc();
    install_ = harness::ScratchDir("install");
    home_ = harness::ScratchDir("home");
    setenv("HOME", home_.c_str(), 1);
    UseInstallDir(install_);
  }
  void TearDown() override {
    testing_driver::ResetConfigState();
    FreeSettings();
  }
  void UseInstallDir(const std::string& dir) { testing_driver::UseInstallDir(dir); }
  std::string GlobalPath() const { return install_ + "/tessarinprinter.cfg"; }

  std::string install_;
  std::string home_;
};

TEST_F(DocumentsTest, SaveWritesChangedDocumentsWhereTheyBelong) {
  SetGlobalConfig(
      ParseXml("<lumivex system=\"cups\" version=\"2.5.6\"><option name=\"a\" "
               "value=\"1\"/></lumivex>"));
  SetUserConfig(ParseXml("<lumivex version=\"2.5.6\"/>"));

  SaveConfig();  // nothing flagged: nothing written
  EXPECT_FALSE(harness::FileExists(GlobalPath()));
  EXPECT_FALSE(harness::FileExists(home_ + "/.tessarinprintrc"));

  SetAutoSave(0);
  SetGlobalConfigChanged(1);
  SetUserConfigChanged(1);
  SetSystemSetting("note", "x");
  SaveConfig();  // autosave off: neither documents nor settings
  EXPECT_FALSE(harness::FileExists(GlobalPath()));
  EXPECT_FALSE(harness::FileExists(home_ + "/.tessarinprintrc"));
  EXPECT_EQ(harness::ReadFile("/etc/tessarin.conf").find("note"), std::string::npos);
  EXPECT_EQ(GlobalConfigChanged(), 1);

  SetAutoSave(1);
  SaveConfig();
  EXPECT_EQ(harness::ReadFile(GlobalPath()), std::string(kXmlHead) +
                                                 "<lumivex system=\"cups\" version=\"2.5.6\">\n"
                                                 "  <option name=\"a\" value=\"1\"/>\n"
                                                 "</lumivex>\n");
  EXPECT_EQ(harness::ReadFile(home_ + "/.tessarinprintrc"),
            std::string(kXmlHead) + "<lumivex version=\"2.5.6\"/>\n");
  EXPECT_NE(harness::ReadFile("/etc/tessarin.conf").find("note"), std::string::npos);
  EXPECT_EQ(GlobalConfigChanged(), 0);
  EXPECT_EQ(UserConfigChanged(), 0);
}

TEST_F(DocumentsTest, SaveReplacesTheFileWholeThroughATemporaryFile) {
  harness::WriteFile(GlobalPath(), "old content\n");
  std::string old_link = install_ + "/old-link";
  ASSERT_EQ(link(GlobalPath().c_str(), old_link.c_str()), 0);
  SetGlobalConfig(ParseXml("<lumivex system=\"bsd\"/>"));
  SetGlobalConfigChanged(1);
  SaveConfig();
  // Rewriting in place would have changed the other link too.
  EXPECT_EQ(harness::ReadFile(old_link), "old content\n");
  EXPECT_EQ(harness::ReadFile(GlobalPath()), std::string(kXmlHead) + "<lumivex system=\"bsd\"/>\n");
  EXPECT_EQ(harness::ListDir(install_),
            (std::vector<std::string>{"old-link", "tessarinprinter.cfg"}));
}

TEST_F(DocumentsTest, SaveFailuresKeepTheFlagsAndSaySo) {
  struct Case {
    const char* name;
    std::string install_dir;  // "" for none
  };
  const Case cases[] = {{"no install directory", ""},
                        {"directory missing", install_ + "/missing/dir"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseInstallDir(c.install_dir);
    MessageCapture capture;
    SetGlobalConfig(ParseXml("<lumivex system=\"bsd\"/>"));
    SetGlobalConfigChanged(1);
    SaveConfig();
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Unable to save global configuration file."});
    EXPECT_EQ(GlobalConfigChanged(), 1);
  }
  EXPECT_TRUE(harness::ListDir(install_).empty());

  UseInstallDir(install_);
  MessageCapture capture;
  // A directory in the way of the file: the save cannot replace it.
  ASSERT_EQ(mkdir((home_ + "/.tessarinprintrc").c_str(), 0755), 0);
  harness::WriteFile(home_ + "/.tessarinprintrc/keep", "x");
  SetUserConfig(ParseXml("<lumivex/>"));
  SetGlobalConfigChanged(0);
  SetUserConfigChanged(1);
  SaveConfig();
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Unable to save user configuration file."});
  EXPECT_EQ(UserConfigChanged(), 1);
}

// Both documents read back after a save whatever encoding they declare, and
// a gzip-compressed one stays compressed.
TEST_F(DocumentsTest, SavedDocumentsReadBackInTheirEncodingAndCompression) {
  const std::string value = "caf\xc3\xa9 \xe2\x9c\x93";  // "café ✓"
  struct Case {
    const char* declared;
    bool gzip;
  };
  const Case cases[] = {
      {"latin-1", false}, {"ISO-885-91", false}, {"UTF-8", true}, {"latin-1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.declared) + (c.gzip ? " gzip" : ""));
    const std::string text = "<?xml version=\"1.0\" encoding=\"" + std::string(c.declared) +
                             "\"?>\n<lumivex system=\"bsd\" version=\"2.5.6\"/>\n";
    const std::string paths[] = {GlobalPath(), home_ + "/.tessarinprintrc"};
    for (const std::string& path : paths) {
      if (!c.gzip) {
        harness::WriteFile(path, text);
        continue;
      }
      cups_file_t* packed = cupsFileOpen(path.c_str(), "w9");
      ASSERT_TRUE(packed);
      cupsFilePuts(packed, text.c_str());
      cupsFileClose(packed);
    }
    SetGlobalConfig(ParseConfigFile(paths[0]));
    SetUserConfig(ParseConfigFile(paths[1]));
    ASSERT_TRUE(GlobalConfig() && UserConfig());
    for (xmlDocPtr doc : {GlobalConfig(), UserConfig()}) {
      xmlNodePtr option = xmlNewChild(RootOf(doc), nullptr, BAD_CAST "option", nullptr);
      xmlSetProp(option, BAD_CAST "name", BAD_CAST "mark");
      xmlSetProp(option, BAD_CAST "value", BAD_CAST value.c_str());
    }
    SetGlobalConfigChanged(1);
    SetUserConfigChanged(1);
    MessageCapture capture;
    SaveConfig();
    EXPECT_TRUE(capture.messages().empty());
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      EXPECT_EQ(harness::ReadFile(path).substr(0, 2) == "\x1f\x8b", c.gzip);
      XmlDoc again = ParseConfigFile(path);
      ASSERT_TRUE(again);
      xmlNodePtr option = ChildNamed(RootOf(again.get()), "option");
      ASSERT_TRUE(option);
      xmlChar* read = xmlGetProp(option, BAD_CAST "value");
      EXPECT_STREQ(reinterpret_cast<const char*>(read), value.c_str());
      xmlFree(read);
    }
  }
}

TEST_F(DocumentsTest, CreateGlobalConfig) {
  const std::string fresh =
      std::string(kXmlHead) + "<lumivex system=\"cups\" version=\"2.5.6\"/>\n";
  // No file: made and written.
  EXPECT_EQ(CreateGlobalConfig("cups"), static_cast<int>(fresh.size()));
  EXPECT_EQ(harness::ReadFile(GlobalPath()), fresh);

  // A usable file stays.
  harness::WriteFile(GlobalPath(), "<lumivex system=\"bsd\"><printer/></lumivex>");
  EXPECT_EQ(CreateGlobalConfig("cups"), 0);
  EXPECT_EQ(harness::ReadFile(GlobalPath()), "<lumivex system=\"bsd\"><printer/></lumivex>");

  // A broken file moves to .bak, replacing an older one.
  harness::WriteFile(GlobalPath() + ".bak", "older");
  harness::WriteFile(GlobalPath(), "<lumivex broken");
  EXPECT_EQ(CreateGlobalConfig("cups"), static_cast<int>(fresh.size()));
  EXPECT_EQ(harness::ReadFile(GlobalPath() + ".bak"), "<lumivex broken");
  EXPECT_EQ(harness::ReadFile(GlobalPath()), fresh);
}

TEST_F(DocumentsTest, CreateGlobalConfigKeepsAUsableFileBehindALink) {
  const std::string real = harness::ScratchDir("real") + "/printers.cfg";
  const std::string usable = "<lumivex system=\"bsd\"><printer queue=\"q\"/></lumivex>";
  harness::WriteFile(real, usable);
  ASSERT_EQ(symlink(real.c_str(), GlobalPath().c_str()), 0);
  EXPECT_EQ(CreateGlobalConfig("cups"), 0);
  EXPECT_EQ(harness::ReadFile(real), usable);

  // A broken file behind the link is backed up like any other.
  harness::WriteFile(real, "<lumivex broken");
  const std::string fresh =
      std::string(kXmlHead) + "<lumivex system=\"cups\" version=\"2.5.6\"/>\n";
  EXPECT_EQ(CreateGlobalConfig("cups"), static_cast<int>(fresh.size()));
  EXPECT_EQ(harness::ReadFile(GlobalPath() + ".bak"), "<lumivex broken");
  EXPECT_EQ(harness::ReadFile(GlobalPath()), fresh);
}

TEST_F(DocumentsTest, CreateGlobalConfigKeepsABrokenFileItCannotBackUp) {
  harness::WriteFile(GlobalPath(), "<lumivex broken");
  ASSERT_EQ(mkdir((GlobalPath() + ".bak").c_str(), 0755), 0);
  harness::WriteFile(GlobalPath() + ".bak/keep", "x");  // rename onto it fails
  EXPECT_EQ(CreateGlobalConfig("cups"), -1);
  EXPECT_EQ(harness::ReadFile(GlobalPath()), "<lumivex broken");

  UseInstallDir("");
  EXPECT_EQ(CreateGlobalConfig("cups"), -1);
}

TEST(ParseVersion, Forms) {
  struct Case {
    const char* text;
    int major, minor, patch;
  };
  const Case cases[] = {{"2.5.6", 2, 5, 6}, {"2.5", 2, 5, 0}, {"2", 2, 0, 0},
                        {"", 0, 0, 0},      {"x.y", 0, 0, 0}, {"10.20.30", 10, 20, 30},
                        {"2.4.9", 2, 4, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int major = -1, minor = -1, patch = -1;
    ParseVersion(c.text, &major, &minor, &patch);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(patch, c.patch);
  }
}

TEST_F(DocumentsTest, ConfigVersionOfTheGlobalDocument) {
  int major = -1, minor = -1, patch = -1;
  GetConfigVersion(&major, &minor, &patch);  // no document: untouched
  EXPECT_EQ(major, -1);
  SetConfigVersion("3.0");
  SetGlobalConfig(ParseXml("<lumivex system=\"cups\"/>"));
  GetConfigVersion(&major, &minor, &patch);  // no attribute: untouched
  EXPECT_EQ(major, -1);
  SetConfigVersion("2.5");
  EXPECT_EQ(GlobalConfigChanged(), 1);
  GetConfigVersion(&major, &minor, &patch);
  EXPECT_EQ(major * 10000 + minor * 100 + patch, 20500);
}

TEST_F(DocumentsTest, ExportKeepsTheRootAndItsPrinters) {
  EXPECT_EQ(ExportConfig((install_ + "/none.xml").c_str()), -1);
  const std::string source =
      "<lumivex system=\"lprng\" version=\"2.5.6\">"
      "<option name=\"a\" value=\"1\"/>"
      "<printer queue=\"p1\" ppd=\"x.ppd\"><option name=\"copies\" value=\"2\"/></printer>"
      "<!-- note -->"
      "<option name=\"b\" value=\"2\"/>"
      "<printer queue=\"p2\" ppd=\"y.ppd\"/>"
      "<printer queue=\"p3\" ppd=\"z.ppd\"/>"
      "</lumivex>";
  SetGlobalConfig(ParseXml(source));
  std::string path = install_ + "/export.xml";
  std::string expected = std::string(kXmlHead) +
                         "<lumivex system=\"lprng\" version=\"2.5.6\">\n"
                         "  <printer queue=\"p1\" ppd=\"x.ppd\">\n"
                         "    <option name=\"copies\" value=\"2\"/>\n"
                         "  </printer>\n"
                         "  <printer queue=\"p2\" ppd=\"y.ppd\"/>\n"
                         "  <printer queue=\"p3\" ppd=\"z.ppd\"/>\n"
                         "</lumivex>\n";
  EXPECT_EQ(ExportConfig(path.c_str()), static_cast<int>(expected.size()));
  EXPECT_EQ(harness::ReadFile(path), expected);
  EXPECT_EQ(DocText(GlobalConfig()), DocText(ParseXml(source).get()));  // unchanged
}

// Reload: printers follow the new document; a broken file changes nothing.
class ReloadTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (IsSkipped()) return;
    driver_.AddTestQueues("a,b");
    InstallPrintSystemForTesting(1, &driver_);
    SelectPrintSystem(1);
    harness::WriteFile(GlobalPath(),
                       "<lumivex system=\"cups\">"
                       "<printer queue=\"a\" ppd=\"a.ppd\"><option name=\"copies\" value=\"2\"/>"
                       "</printer>"
                       "<printer queue=\"b\" ppd=\"b.ppd\"/>"
                       "<printer queue=\"c\" ppd=\"c.ppd\"/>"
                       "</lumivex>");
    SetGlobalConfig(ParseConfigFile(GlobalPath()));
    xmlNodePtr root = RootOf(GlobalConfig());
    for (int i = 0; i < 3; ++i) {
      auto printer = std::make_unique<Printer>();
      printer->global_element = ChildNamed(root, "printer", i);
      printer->queue_name = std::string(1, static_cast<char>('a' + i));
      printer->queue = driver_.QueueNamed(printer->queue_name);
      printers_[i] = AddPrinter(std::move(printer));
    }
    SetQueueOption(printers_[0]->queue, "copies", "2");
    SetQueueOption(printers_[0]->queue, "stale", "1");
  }
  std::vector<std::string> QueueOptions(Printer* printer) {
    std::vector<std::string> options;
    for (QueueOption* o = FirstQueueOption(printer->queue); o; o = NextQueueOption(o))
      options.push_back(o->name + "=" + o->value.value_or("(none)"));
    return options;
  }
  TestDriver driver_{1, "CUPS"};
  Printer* printers_[3] = {};
};

TEST_F(ReloadTest, PrintersFollowTheReloadedDocument) {
  harness::WriteFile(GlobalPath(),
                     "<lumivex system=\"cups\">"
                     "<printer queue=\"c\" ppd=\"c2.ppd\"/>"
                     "<printer queue=\"a\" ppd=\"a.ppd\">"
                     "<option name=\"number-up\" value=\"2\"/>"
                     "<OPTION name=\"secret\" encvalue=\"" +
                         *ScrambleValue("pw", "secret") +
                         "\"/>"
                         "</printer>"
                         "<printer queue=\"d\" ppd=\"d.ppd\"/>"
                         "</lumivex>");
  SetGlobalConfigChanged(1);
  EXPECT_EQ(ReloadConfig(), 1);
  EXPECT_EQ(GlobalConfigChanged(), 0);

  Printer* a = printers_[0];
  Printer* c = printers_[2];
  EXPECT_EQ(a->global_element->doc, GlobalConfig());
  EXPECT_EQ(XmlProp(a->global_element, "queue"), std::string("a"));
  EXPECT_EQ(QueueOptions(a), (std::vector<std::string>{"secret=pw", "number-up=2"}));
  // The printer without a queue is bound by its name.
  EXPECT_EQ(c->global_element->doc, GlobalConfig());
  EXPECT_EQ(XmlProp(c->global_element, "ppd"), std::string("c2.ppd"));
  // b is gone from the file, so from the printers; d has no record.
  std::vector<std::string> names;
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p)) names.push_back(p->queue_name);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(FindPrinter("b"), nullptr);
}

TEST_F(ReloadTest, ABrokenFileLeavesEverythingAsItWas) {
  MessageCapture capture;
  xmlDocPtr before = GlobalConfig();
  harness::WriteFile(GlobalPath(), "<lumivex broken");
  EXPECT_EQ(ReloadConfig(), 0);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Failed to reload the global configuration."});
  EXPECT_EQ(GlobalConfig(), before);
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p)) {
    EXPECT_EQ(p->global_element->doc, before);
    EXPECT_EQ(XmlProp(p->global_element, "queue"), p->queue_name);
  }
  EXPECT_EQ(QueueOptions(printers_[0]), (std::vector<std::string>{"stale=1", "copies=2"}));
}

TEST_F(ReloadTest, UserDocumentIsReloadedOrKept) {
  harness::WriteFile(home_ + "/.tessarinprintrc",
                     "<lumivex version=\"2.5.6\"><printer queue=\"b\">"
                     "<option name=\"mirror\" value=\"true\"/></printer></lumivex>");
  SetUserConfig(ParseXml("<lumivex version=\"2.5.6\"><printer queue=\"a\"/></lumivex>"));
  printers_[0]->user_element = ChildNamed(RootOf(UserConfig()), "printer");
  SetUserConfigChanged(1);
  EXPECT_EQ(ReloadConfig(), 1);
  EXPECT_EQ(UserConfigChanged(), 0);
  EXPECT_EQ(printers_[0]->user_element, nullptr);
  ASSERT_NE(printers_[1]->user_element, nullptr);
  EXPECT_EQ(printers_[1]->user_element->doc, UserConfig());
  EXPECT_EQ(QueueOptions(printers_[1]), std::vector<std::string>{"mirror=true"});

  MessageCapture capture;
  xmlDocPtr before = UserConfig();
  harness::WriteFile(home_ + "/.tessarinprintrc", "<broken");
  EXPECT_EQ(ReloadConfig(), 1);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Failed to reload the user configuration."});
  EXPECT_EQ(UserConfig(), before);
  EXPECT_EQ(printers_[1]->user_element->doc, before);
}

TEST_F(DocumentsTest, ReloadWithoutADocumentDoesNothing) { EXPECT_EQ(ReloadConfig(), 0); }

}  // namespace
}  // namespace lumivex
