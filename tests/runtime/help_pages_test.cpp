// Help pages open as file:// URLs under the install directory's help, in the
// language's directory or else in C's, through a recording browser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "runtime/help_pages.h"
#include "runtime/locale.h"
#include "runtime/settings.h"

namespace {

class HelpPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    install_ = harness::ScratchDir("install");
    record_ = install_ + "/record";
    const std::string recorder = install_ + "/recorder";
    harness::WriteFile(
        recorder,
        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " + record_ + "\n", 0755);
    unsetenv("LUMIVEX_BROWSER");
    unsetenv("DISPLAY");
    setenv("BROWSER", recorder.c_str(), 1);
    for (const char* dir : {"/ppd", "/ppd/de", "/help", "/help/C"})
      mkdir((install_ + dir).c_str(), 0755);
  }
  void TearDown() override { unsetenv("BROWSER"); }

  // Settings with the install directory, and the language chosen from LANG.
  void StartWithLanguage(const char* lang) {
    setenv("LANG", lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    ASSERT_EQ(lumivex::LoadSettings(install_.c_str(), lumivex::kSettingsSystemOnly), 1);
    lumivex::InitLocale("ppd");
  }

  std::string install_, record_;
};

TEST_F(HelpPagesTest, LanguageDirectoryWhenItIsReadable) {
  mkdir((install_ + "/help/de").c_str(), 0755);
  StartWithLanguage("de_DE");
  ASSERT_STREQ(lumivex::GetLanguage(), "de");
  EXPECT_EQ(lumivex::ShowHelp("index.html"), 0);
  EXPECT_EQ(harness::ReadFile(record_), "[file://" + install_ + "/help/de/index.html]\n");
}

TEST_F(HelpPagesTest, CHelpWhenTheLanguageHasNone) {
  StartWithLanguage("de_DE");
  ASSERT_STREQ(lumivex::GetLanguage(), "de");
  EXPECT_EQ(lumivex::ShowHelp("queues.html"), 0);
  EXPECT_EQ(harness::ReadFile(record_), "[file://" + install_ + "/help/C/queues.html]\n");
}

TEST_F(HelpPagesTest, PageNameNeverReachesTheShellUnquoted) {
  StartWithLanguage("C");
  const std::string page = "a b;touch " + install_ + "/pwned $(id) `id` '\"%s";
  EXPECT_EQ(lumivex::ShowHelp(page.c_str()), 0);
  EXPECT_EQ(harness::ReadFile(record_), "[file://" + install_ + "/help/C/" + page + "]\n");
  EXPECT_FALSE(harness::FileExists(install_ + "/pwned"));
}

TEST(HelpPages, WithoutInstallDirectoryNothingIsOpened) {
  harness::MessageCapture capture;
  EXPECT_EQ(lumivex::ShowHelp("index.html"), -1);
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_NE(capture.messages()[0].find("index.html"), std::string::npos);
}

}  // namespace
