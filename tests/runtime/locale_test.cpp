// The language code: chosen once, from LC_ALL, LC_MESSAGES or LANG, kept only
// when the install directory holds files for it, never a path fragment.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/handles.h"
#include "runtime/locale.h"
#include "runtime/settings.h"

namespace {

struct LocaleCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;  // nullptr value: unset
  std::vector<const char*> language_dirs;                // under <install>/ppd
  const char* expected;
};

// Runs InitLocale in a child of its own (the choice is made once per process)
// and reports the language through a pipe.
std::string LanguageFor(const LocaleCase& c) {
  std::string install = harness::ScratchDir("install");
  mkdir((install + "/ppd").c_str(), 0755);
  for (const char* dir : c.language_dirs) mkdir((install + "/ppd/" + dir).c_str(), 0755);
  std::optional<lumivex::PipePair> report = lumivex::PipePair::Open();
  EXPECT_TRUE(report);
  if (!report) return "";
  int status = harness::RunInChild([&] {
    report->read_end.reset();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    for (auto [name, value] : c.env) setenv(name, value, 1);
    lumivex::LoadSettings(install.c_str(), lumivex::kSettingsSystemOnly);
    std::string language = lumivex::InitLocale("ppd");
    std::string again = lumivex::InitLocale("other");
    if (again != language) return 2;
    if (write(report->write_end.get(), language.data(), language.size()) < 0) return 3;
    return 0;
  });
  report->write_end.reset();
  EXPECT_EQ(status, 0) << c.name;
  char buffer[64] = {};
  ssize_t length = read(report->read_end.get(), buffer, sizeof(buffer) - 1);
  return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

TEST(InitLocale, ChoosesTheLanguageFromTheEnvironmentAndTheInstalledFiles) {
  REQUIRE_SANDBOX();
  const std::vector<LocaleCase> cases = {
      {"LANG with only the language installed", {{"LANG", "de_DE.UTF-8"}}, {"de"}, "de"},
      {"LANG with the full name installed", {{"LANG", "de_DE.UTF-8"}}, {"de", "de_DE"}, "de_DE"},
      {"en_US counts as C", {{"LANG", "en_US.ISO-8859-1"}}, {"en_US", "en"}, "C"},
      {"nothing installed", {{"LANG", "fr_FR"}}, {}, "C"},
      {"LC_MESSAGES before LANG",
       {{"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}},
       {"fr", "de"},
       "fr"},
      {"LC_ALL before the rest", {{"LC_ALL", "de"}, {"LC_MESSAGES", "fr_FR"}}, {"fr", "de"}, "de"},
      {"LC_ALL empty still counts", {{"LC_ALL", ""}, {"LANG", "de_DE"}}, {"de"}, ""},
      {"no variable set", {}, {"de"}, "C"},
      {"at most 15 characters",
       {{"LANG", "abcdefghijklmnopqrs"}},
       {"abcdefghijklmnopqrs"},
       "abcdefghijklmno"},
      // A locale name is joined into a path: never one that leaves the directory.
      {"dot-dot is refused", {{"LANG", "../ppd"}}, {}, "C"},
      {"slash is refused", {{"LANG", "de/../de"}}, {"de"}, "C"},
      {"odd characters are refused", {{"LANG", "de$x"}}, {"de$x"}, "C"},
  };
  for (const LocaleCase& c : cases) EXPECT_EQ(LanguageFor(c), c.expected) << c.name;
}

TEST(InitLocale, WithoutAnInstallDirectoryNothingIsSetUp) {
  REQUIRE_SANDBOX();
  int status = harness::RunInChild([] {
    setenv("LANG", "de_DE", 1);
    if (lumivex::GetInstallDir() != nullptr) return 2;
    if (std::string(lumivex::InitLocale("ppd")) != "C") return 3;
    return std::string(lumivex::GetCodeset()) == "ISO-8859-1" ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

TEST(InitLocale, AnsiCodesetIsReportedAsUsAscii) {
  REQUIRE_SANDBOX();
  std::string install = harness::ScratchDir("install");
  int status = harness::RunInChild([&] {
    setenv("LC_ALL", "C", 1);
    lumivex::LoadSettings(install.c_str(), lumivex::kSettingsSystemOnly);
    lumivex::InitLocale("ppd");
    return std::string(lumivex::GetCodeset()) == "us-ascii" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(IsPlainLocaleName, AcceptsOnlyNameCharacters) {
  for (const char* good : {"C", "de_DE.UTF-8", "sr_RS@latin", "zh-Hant", ""})
    EXPECT_TRUE(lumivex::IsPlainLocaleName(good)) << good;
  for (const char* bad : {"..", "de/DE", "a..b", "de DE", "de\n"})
    EXPECT_FALSE(lumivex::IsPlainLocaleName(bad)) << bad;
  EXPECT_FALSE(lumivex::IsPlainLocaleName(nullptr));
}

}  // namespace
