// The suite's settings files: creation, reading, byte-exact saves, the user
// file, links, unwritable files and the install directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/handles.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

constexpr char kSystemPath[] = "/etc/tessarin.conf";
constexpr char kEmptySettings[] =
    "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <lumivex/>\n</tessarin>\n";

std::string SettingsWithPath(const std::string& path) {
  return "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <lumivex path=\"" + path +
         "\"/>\n</tessarin>\n";
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    home_ = harness::ScratchDir("home", true);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("LOGDIR");
  }
  void TearDown() override { FreeSettings(); }

  std::string UserPath() const { return home_ + "/.tessarinrc"; }

  std::string home_;
};

TEST_F(SettingsTest, MissingSystemFileIsCreatedWithAnEmptyProductElement) {
  EXPECT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(harness::ReadFile(kSystemPath), kEmptySettings);
  EXPECT_EQ(GetInstallDir(), nullptr);
  EXPECT_EQ(InstallPath("filters/texttops"), std::nullopt);
  EXPECT_FALSE(harness::FileExists(UserPath()));
  struct stat info {};
  ASSERT_EQ(stat(kSystemPath, &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(SettingsTest, GivenInstallDirectoryIsWrittenAtOnce) {
  EXPECT_EQ(LoadSettings("/opt/x", kSettingsSystemOnly), 1);
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath("/opt/x"));
  ASSERT_NE(GetInstallDir(), nullptr);
  EXPECT_STREQ(GetInstallDir(), "/opt/x");
  EXPECT_EQ(InstallPath("filters/texttops"), "/opt/x/filters/texttops");

  // A later call with another directory changes it; the same one changes nothing.
  EXPECT_EQ(LoadSettings("/opt/y", kSettingsSystemOnly), 1);
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath("/opt/y"));
  harness::WriteFile(kSystemPath, "sentinel");
  EXPECT_EQ(LoadSettings("/opt/y", kSettingsSystemOnly), 1);
  EXPECT_EQ(harness::ReadFile(kSystemPath), "sentinel");
}

TEST_F(SettingsTest, ExistingFileIsReadAndLeftAloneWhenNothingChanged) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<tessarin>\n\t<lumivex path=\"/usr/lib/lumivex\">\n"
      "\t\t<option name=\"colour\" value=\"blue\"/>\n\t</lumivex>\n</tessarin>\n";
  harness::WriteFile(kSystemPath, text);
  // A path in the user file is not an install directory.
  harness::WriteFile(UserPath(),
                     "<tessarin><lumivex path=\"/home/evil\"><option name=\"size\" value=\"A4\"/>"
                     "</lumivex></tessarin>");
  EXPECT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  EXPECT_STREQ(GetInstallDir(), "/usr/lib/lumivex");
  EXPECT_EQ(GetSetting("colour"), "blue");
  EXPECT_EQ(GetSetting("size"), "A4");
  EXPECT_EQ(GetSetting("Colour"), std::nullopt);
  EXPECT_EQ(harness::ReadFile(kSystemPath), text);
  EXPECT_EQ(SaveSettings(), 1);
  EXPECT_EQ(harness::ReadFile(kSystemPath), text);
}

TEST_F(SettingsTest, OtherProductsStayWhenTheProductElementIsAdded) {
  harness::WriteFile(kSystemPath,
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">   <other path=\"/opt/o\">"
                     "\n <option name=\"a\" value=\"b\"/></other>\n\n</tessarin>");
  EXPECT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(harness::ReadFile(kSystemPath),
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n"
            "  <other path=\"/opt/o\">\n    <option name=\"a\" value=\"b\"/>\n  </other>\n"
            "  <lumivex/>\n</tessarin>\n");
  EXPECT_EQ(GetInstallDir(), nullptr);
}

TEST_F(SettingsTest, MalformedSystemFileIsReportedAndNothingIsLoaded) {
  harness::WriteFile(kSystemPath, "<tessarin><lumivex path=\"/opt/x\">");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings("/opt/new", kSettingsWithUser), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: Unable to parse /etc/tessarin.conf\n"), std::string::npos) << err;
  EXPECT_EQ(GetInstallDir(), nullptr);
  EXPECT_EQ(SetSystemSetting("a", "b"), 0);
  EXPECT_EQ(harness::ReadFile(kSystemPath), "<tessarin><lumivex path=\"/opt/x\">");
  EXPECT_FALSE(harness::FileExists(UserPath()));
}

TEST_F(SettingsTest, UserSettingsAreCreatedSetOnceAndFoundBeforeSystemOnes) {
  EXPECT_EQ(LoadSettings("/opt/x", kSettingsWithUser), 1);
  EXPECT_EQ(harness::ReadFile(UserPath()), kEmptySettings);
  EXPECT_EQ(SetSystemSetting("paper", "Letter"), 1);
  EXPECT_EQ(SetUserSetting("paper", "A4"), 1);
  EXPECT_EQ(SetUserSetting("paper", "A5"), 1);
  EXPECT_EQ(SetUserSetting("duplex", "on"), 1);
  EXPECT_EQ(GetSetting("paper"), "A5");
  EXPECT_EQ(SaveSettings(), 1);
  EXPECT_EQ(harness::ReadFile(UserPath()),
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <lumivex>\n"
            "    <option name=\"paper\" value=\"A5\"/>\n"
            "    <option name=\"duplex\" value=\"on\"/>\n  </lumivex>\n</tessarin>\n");
  EXPECT_EQ(harness::ReadFile(kSystemPath),
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <lumivex path=\"/opt/x\">\n"
            "    <option name=\"paper\" value=\"Letter\"/>\n  </lumivex>\n</tessarin>\n");

  // Read back after a fresh start.
  FreeSettings();
  EXPECT_EQ(GetInstallDir(), nullptr);
  EXPECT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  EXPECT_EQ(GetSetting("paper"), "A5");
  EXPECT_EQ(GetSetting("duplex"), "on");
  EXPECT_STREQ(GetInstallDir(), "/opt/x");
}

TEST_F(SettingsTest, MalformedUserFileIsReportedAndNeverOverwritten) {
  const std::string broken = "<tessarin><lumivex><option name=\"a\" value=\"1\"/>";
  harness::WriteFile(UserPath(), broken);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings("/opt/x", kSettingsWithUser), 0);
  EXPECT_EQ(SetUserSetting("a", "2"), 0);
  EXPECT_EQ(SaveSettings(), 1);
  FreeSettings();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: Unable to parse " + UserPath() + "\n"), std::string::npos) << err;
  EXPECT_EQ(harness::ReadFile(UserPath()), broken);
  // The system file is not held back by it.
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath("/opt/x"));
}

TEST_F(SettingsTest, UserFileOnlyWhenSystemFileIsReadOnlySkipsItForAWriter) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"));
  EXPECT_EQ(LoadSettings(nullptr, kSettingsUserWhenSystemReadOnly), 1);
  EXPECT_EQ(CanWriteSystemSettings(), 1);
  EXPECT_FALSE(harness::FileExists(UserPath()));
  EXPECT_EQ(SetUserSetting("a", "b"), 0);
}

TEST_F(SettingsTest, SymbolicLinkIsFollowedForReadingAndWriting) {
  const std::string dir = harness::ScratchDir("real");
  const std::string real = dir + "/tessarin.conf";
  harness::WriteFile(real, SettingsWithPath("/opt/real"));
  ASSERT_EQ(symlink(real.c_str(), kSystemPath), 0);

  EXPECT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_STREQ(GetInstallDir(), "/opt/real");
  EXPECT_EQ(LoadSettings("/opt/moved", kSettingsSystemOnly), 1);

  struct stat info {};
  ASSERT_EQ(lstat(kSystemPath, &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(harness::ReadFile(real), SettingsWithPath("/opt/moved"));
  EXPECT_EQ(std::filesystem::read_symlink(kSystemPath), real);
}

TEST_F(SettingsTest, DanglingLinkIsNeitherReplacedNorWrittenThrough) {
  const std::string target = harness::ScratchDir("gone") + "/tessarin.conf";
  ASSERT_EQ(symlink(target.c_str(), kSystemPath), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings("/opt/x", kSettingsSystemOnly), 0);
  FreeSettings();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unable to save configuration file: /etc/tessarin.conf\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(lstat(kSystemPath, &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_FALSE(harness::FileExists(target));
}

TEST_F(SettingsTest, SaveReplacesTheFileWholeAndKeepsItsMode) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/old"), 0640);
  // A reader that has the old file open keeps seeing it complete: the new
  // text goes to a new file that replaces it, never into the old one.
  std::ifstream old_reader(kSystemPath);
  ASSERT_TRUE(old_reader);
  EXPECT_EQ(LoadSettings("/opt/new", kSettingsSystemOnly), 1);
  std::string seen((std::istreambuf_iterator<char>(old_reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, SettingsWithPath("/opt/old"));
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath("/opt/new"));

  struct stat info {};
  ASSERT_EQ(stat(kSystemPath, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  for (const auto& entry : std::filesystem::directory_iterator("/etc")) {
    EXPECT_EQ(entry.path().filename().string().rfind(".tessarin.conf.", 0), std::string::npos)
        << "left behind: " << entry.path();
  }
}

TEST_F(SettingsTest, SettingsFoundAndRemovedByExactName) {
  harness::WriteFile(kSystemPath,
                     "<tessarin><lumivex path=\"/opt/x\" Path=\"/opt/y\">"
                     "<option name=\"novalue\"/><option name=\"k\" value=\"1\"/>"
                     "<option name=\"k\" value=\"2\"/></lumivex></tessarin>");
  ASSERT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(GetSetting("k"), "1");
  EXPECT_EQ(GetSetting("novalue"), std::nullopt);
  EXPECT_EQ(FindSetting("k", nullptr), std::nullopt);

  lumivex::XmlDoc doc(xmlReadMemory("<e a=\"1\" b=\"2\" B=\"3\"/>", 22, nullptr, nullptr, 0));
  ASSERT_NE(doc, nullptr);
  xmlNodePtr element = xmlDocGetRootElement(doc.get());
  EXPECT_EQ(RemoveXmlProp(element, "b"), 1);
  EXPECT_EQ(RemoveXmlProp(element, "b"), 0);
  EXPECT_EQ(RemoveXmlProp(element, "c"), 0);
  EXPECT_EQ(RemoveXmlProp(nullptr, "a"), 0);
  xmlChar* left = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc.get(), &left, &size);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(left), size),
            "<?xml version=\"1.0\"?>\n<e a=\"1\" B=\"3\"/>\n");
  xmlFree(left);
}

TEST_F(SettingsTest, RemovingTheProductKeepsTheFileOnlyWhileAnotherProductIsInstalled) {
  harness::WriteFile(kSystemPath,
                     "<tessarin version=\"1.0\"><other path=\"/opt/o\"/><lumivex path=\"/opt/x\"/>"
                     "</tessarin>");
  ASSERT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(RemoveProductSettings(), 1);
  EXPECT_EQ(harness::ReadFile(kSystemPath),
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <other path=\"/opt/o\"/>\n"
            "</tessarin>\n");
  EXPECT_EQ(SetSystemSetting("a", "b"), 0);
  EXPECT_EQ(RemoveProductSettings(), 0);
  FreeSettings();

  harness::WriteFile(kSystemPath, "<tessarin><other/><lumivex path=\"/opt/x\"/></tessarin>");
  ASSERT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(RemoveProductSettings(), 1);
  EXPECT_FALSE(harness::FileExists(kSystemPath));
}

TEST_F(SettingsTest, SuiteSetupToolRunsFromAboveTheBinDirectory) {
  const std::string install = harness::ScratchDir("install");
  const std::string record = install + "/record";
  ASSERT_EQ(mkdir((install + "/bin").c_str(), 0755), 0);
  harness::WriteFile(install + "/tessarin-setup",
                     "#!/bin/sh\necho \"$0 $*\" >> " + record + "\nexit ${SETUP_STATUS:-0}\n",
                     0755);
  ASSERT_EQ(LoadSettings(install.c_str(), kSettingsSystemOnly), 1);
  EXPECT_EQ(AddToSuiteSetup("one", "two words", "three"), 1);
  setenv("SETUP_STATUS", "3", 1);
  EXPECT_EQ(AddToSuiteSetup("x", "y", "z"), 0);
  unsetenv("SETUP_STATUS");
  EXPECT_EQ(harness::ReadFile(record),
            install + "/bin/../tessarin-setup lumivex add one two words three\n" + install +
                "/bin/../tessarin-setup lumivex add x y z\n");
}

TEST_F(SettingsTest, SuiteSetupNeedsAnInstallDirectory) {
  ASSERT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(AddToSuiteSetup("a", "b", "c"), 0);
}

// Runs fn as nobody with standard error in a file; returns (status, stderr).
std::pair<int, std::string> AsNobody(const std::string& dir, const std::function<int()>& fn) {
  const std::string err_path = dir + "/stderr";
  const int status = harness::RunInChild(
      [&] {
        if (!freopen(err_path.c_str(), "w", stderr)) return 90;
        return fn();
      },
      true);
  return {status, harness::ReadFile(err_path)};
}

TEST_F(SettingsTest, UnprivilegedUserSavesOwnFileBesideReadOnlySystemFile) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"), 0644);
  auto [status, err] = AsNobody(home_, [] {
    if (LoadSettings(nullptr, kSettingsUserWhenSystemReadOnly) != 1) return 1;
    if (CanWriteSystemSettings() != 0) return 2;
    if (GetInstallDir() == nullptr || std::string(GetInstallDir()) != "/opt/x") return 3;
    if (SetUserSetting("paper", "A4") != 1) return 4;
    if (SaveSettings() != 1) return 5;
    FreeSettings();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(harness::ReadFile(UserPath()),
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <lumivex>\n"
            "    <option name=\"paper\" value=\"A4\"/>\n  </lumivex>\n</tessarin>\n");
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath("/opt/x"));
}

TEST_F(SettingsTest, FailedSystemSaveDoesNotStopTheUserSave) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"), 0644);
  auto [status, err] = AsNobody(home_, [] {
    // The new directory cannot reach the system file ...
    if (LoadSettings("/opt/elsewhere", kSettingsWithUser) != 0) return 1;
    // ... but the user's own change is saved all the same.
    if (SetUserSetting("paper", "A4") != 1) return 2;
    if (SaveSettings() != 0) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("Unable to save configuration file: /etc/tessarin.conf\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("user configuration"), std::string::npos) << err;
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath("/opt/x"));
  EXPECT_NE(harness::ReadFile(UserPath()).find("<option name=\"paper\" value=\"A4\"/>"),
            std::string::npos);
}

TEST_F(SettingsTest, ReadOnlyUserFileIsReportedAndKept) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"), 0644);
  const std::string text = "<tessarin><lumivex/></tessarin>\n";
  harness::WriteFile(UserPath(), text, 0444);
  ASSERT_EQ(chown(UserPath().c_str(), harness::kNobodyUid, harness::kNogroupGid), 0);
  const std::string user_path = UserPath();
  auto [status, err] = AsNobody(home_, [] {
    if (LoadSettings(nullptr, kSettingsWithUser) != 1) return 1;
    if (SetUserSetting("paper", "A4") != 1) return 2;
    if (SaveSettings() != 0) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "Unable to save user configuration file: " + user_path + "\n");
  EXPECT_EQ(harness::ReadFile(user_path), text);
}

TEST_F(SettingsTest, ValuesOfAnotherCodesetAreSavedAsUtf8AndReadBack) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"));
  ASSERT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  EXPECT_EQ(SetSystemSetting("note", "caf\xe9"), 1);
  EXPECT_EQ(SetUserSetting("caf\xe9", "cr\xe8me"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetUserSetting("bell", "\x07"), 0);  // XML cannot hold it
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to store bell"), std::string::npos);
  ASSERT_EQ(SaveSettings(), 1);
  FreeSettings();
  ASSERT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  EXPECT_EQ(GetSetting("note"), "caf\xc3\xa9");
  EXPECT_EQ(GetSetting("caf\xc3\xa9"), "cr\xc3\xa8me");
  EXPECT_EQ(GetSetting("bell"), std::nullopt);
}

// A name in the process codeset is found by the same bytes it was set with,
// before and after the files are read back.
TEST_F(SettingsTest, ANameOfAnotherCodesetIsFoundByTheSameName) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"));
  ASSERT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  ASSERT_EQ(SetUserSetting("caf\xe9", "1"), 1);
  ASSERT_EQ(SetSystemSetting("r\xe9seau", "2"), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(GetSetting("caf\xe9"), "1");
    EXPECT_EQ(GetSetting("r\xe9seau"), "2");
    EXPECT_EQ(GetSetting("\x07"), std::nullopt);
    ASSERT_EQ(SaveSettings(), 1);
    FreeSettings();
    ASSERT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  }
}

// A file another tool wrote in an encoding libxml2 knows only through an
// iconv alias: a value that encoding cannot hold truncated the saved file,
// and the next start could not read it.
TEST_F(SettingsTest, AValueTheDeclaredEncodingCannotHoldReadsBack) {
  const std::string mark = "\xe2\x9c\x93";  // U+2713
  for (const char* declared : {"ISO-885-91", "latin-1"}) {
    SCOPED_TRACE(declared);
    harness::WriteFile(
        kSystemPath, "<?xml version=\"1.0\" encoding=\"" + std::string(declared) +
                         "\"?>\n<tessarin version=\"1.0\"><lumivex path=\"/opt/x\"/></tessarin>\n");
    ASSERT_EQ(LoadSettings(nullptr, 0), 1);
    EXPECT_EQ(SetSystemSetting("mark", mark.c_str()), 1);
    EXPECT_EQ(SetSystemSetting("after", "end"), 1);
    ASSERT_EQ(SaveSettings(), 1);
    FreeSettings();
    ASSERT_EQ(LoadSettings(nullptr, 0), 1) << harness::ReadFile(kSystemPath);
    EXPECT_STREQ(GetInstallDir(), "/opt/x");
    EXPECT_EQ(GetSetting("mark"), mark);
    EXPECT_EQ(GetSetting("after"), "end");
    FreeSettings();
  }
}

TEST_F(SettingsTest, AnEmptyPathIsNoInstallDirectory) {
  harness::WriteFile(kSystemPath, SettingsWithPath(""));
  EXPECT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(GetInstallDir(), nullptr);
  EXPECT_EQ(InstallPath("tessarinprinter.cfg"), std::nullopt);
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath(""));
}

TEST_F(SettingsTest, AnInstallDirectoryThatIsNotUtf8IsNotStored) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"));
  testing::internal::CaptureStderr();
  // Converted, it would name another directory.
  EXPECT_EQ(LoadSettings("/opt/caf\xe9", kSettingsSystemOnly), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("install directory"), std::string::npos);
  EXPECT_STREQ(GetInstallDir(), "/opt/x");
  EXPECT_EQ(harness::ReadFile(kSystemPath), SettingsWithPath("/opt/x"));
}

// A home whose name holds "%41": libxml2 would save to ".../aAb" instead.
TEST_F(SettingsTest, PercentInTheHomeDirectoryIsTakenAsWritten) {
  const std::string base = harness::ScratchDir("percent");
  const std::string home = base + "/a%41b";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/aAb").c_str(), 0755), 0);
  setenv("HOME", home.c_str(), 1);
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"));
  ASSERT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  EXPECT_EQ(SetUserSetting("paper", "A4"), 1);
  ASSERT_EQ(SaveSettings(), 1);
  EXPECT_EQ(harness::ReadFile(home + "/.tessarinrc"),
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <lumivex>\n"
            "    <option name=\"paper\" value=\"A4\"/>\n  </lumivex>\n</tessarin>\n");
  EXPECT_TRUE(harness::ListDir(base + "/aAb").empty());
  FreeSettings();
  ASSERT_EQ(LoadSettings(nullptr, kSettingsWithUser), 1);
  EXPECT_EQ(GetSetting("paper"), "A4");
}

TEST_F(SettingsTest, WritableFileInADirectoryWeCannotWriteIsRewrittenInPlace) {
  harness::WriteFile(kSystemPath, SettingsWithPath("/opt/x"), 0666);
  auto [status, err] = AsNobody(home_, [] {
    if (LoadSettings(nullptr, kSettingsSystemOnly) != 1) return 1;
    if (SetSystemSetting("paper", "A4") != 1) return 2;
    if (SaveSettings() != 1) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(harness::ReadFile(kSystemPath),
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">\n  <lumivex path=\"/opt/x\">\n"
            "    <option name=\"paper\" value=\"A4\"/>\n  </lumivex>\n</tessarin>\n");
  // The next start reads it back.
  ASSERT_EQ(LoadSettings(nullptr, kSettingsSystemOnly), 1);
  EXPECT_EQ(GetSetting("paper"), "A4");
}

TEST_F(SettingsTest, AMissingSystemFileIsReportedOnlyForAChangeAndOnce) {
  struct Case {
    const char* name;
    bool change;
    const char* err;
  };
  const Case cases[] = {
      {"nothing asked for", false, ""},
      {"a setting", true, "Unable to save configuration file: /etc/tessarin.conf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool change = c.change;
    auto [status, err] = AsNobody(home_, [change] {
      LoadSettings(nullptr, kSettingsSystemOnly);
      if (change && SetSystemSetting("paper", "A4") != 1) return 1;
      SaveSettings();
      SaveSettings();
      FreeSettings();
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(harness::FileExists(kSystemPath));
  }
}

}  // namespace
}  // namespace lumivex
