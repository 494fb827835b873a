// The client library's catalogue files: read from the locale directory of
// CupsGlobals for the library's default language, with the "C" file as the
// fallback; malformed lines and unreadable files cost only themselves.
#include "runtime/cups_catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/german_locale.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/cups_globals.h"

namespace {

using lumivex::CupsCatalogue;
using namespace std::string_literals;

constexpr const char* kHeader =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

struct ParseCase {
  const char* name;
  std::string text;
  std::map<std::string, std::optional<std::string>> lookups;
  size_t entries;
};

TEST(CupsCatalogueParse, ReadsEntriesAndSkipsWhatIsMalformed) {
  using std::nullopt;
  const std::string tail = "\nmsgid \"after\"\nmsgstr \"danach\"\n";
  const std::vector<ParseCase> cases = {
      {"plain",
       std::string(kHeader) + "msgid \"Bad OpenGroup\"\nmsgstr \"Ung\u00fcltige OpenGroup\"\n",
       {{"Bad OpenGroup", "Ung\u00fcltige OpenGroup"}, {"", nullopt}},
       1},
      {"continued strings",
       "msgid \"\"\n\"Line longer than \"\n\"the maximum\"\nmsgstr \"\"\n\"Zeile \"\n  \"zu lang\" "
       " \n",
       {{"Line longer than the maximum", "Zeile zu lang"}},
       1},
      {"escapes",
       "msgid \"\\t\\t(all)\"\nmsgstr \"\\t\\t(alle)\"\n"
       "msgid \"q\\\"\\\\\\n\\101\\x42\\7\"\nmsgstr \"Q\\\"\\\\\\n\\303\\274\"\n",
       {{"\t\t(all)", "\t\t(alle)"}, {"q\"\\\nAB\a", "Q\"\\\n\u00fc"}},
       2},
      {"empty msgstr is no translation",
       "msgid \"a\"\nmsgstr \"\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"comments, flags, obsolete entries",
       "# translator\n#, c-format\nmsgid \"%s\"\nmsgstr \"[%s]\"\n\n#~ msgid \"old\"\n#~ msgstr "
       "\"alt\"\n",
       {{"%s", "[%s]"}, {"old", nullopt}},
       1},
      {"CRLF and indentation", "  msgid \"a\"\r\n\tmsgstr \"b\"\r\n\"c\"\r\n", {{"a", "bc"}}, 1},
      {"last line without line end", "msgid \"a\"\nmsgstr \"b\"", {{"a", "b"}}, 1},
      {"unterminated msgid",
       "msgid \"a\nmsgstr \"b\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"unterminated continuation",
       "msgid \"a\"\n\"more\nmsgstr \"b\"\n" + tail,
       {{"a", nullopt}, {"amore", nullopt}, {"after", "danach"}},
       1},
      {"text after the closing quote",
       "msgid \"a\" x\nmsgstr \"b\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"unknown escape",
       "msgid \"a\"\nmsgstr \"\\q\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"escaped NUL",
       "msgid \"a\"\nmsgstr \"x\\000y\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"raw NUL",
       "msgid \"a\"\nmsgstr \"x\0y\"\n"s + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"octal past a byte",
       "msgid \"a\"\nmsgstr \"\\777\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"msgstr without msgid", "msgstr \"b\"\n" + tail, {{"", nullopt}, {"after", "danach"}}, 1},
      {"two msgstr",
       "msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"stray string after a blank line",
       "msgid \"a\"\nmsgstr \"b\"\n\n\"c\"\n" + tail,
       {{"a", "b"}, {"after", "danach"}},
       2},
      {"keyword glued to its string",
       "msgid\"a\"\nmsgstr \"b\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"plural forms",
       "msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\n" + tail,
       {{"a", nullopt}, {"after", "danach"}},
       1},
      {"context",
       "msgctxt \"menu\"\nmsgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n",
       {{"a", "c"}},
       1},
      {"unknown keyword", "msgfoo \"a\"\nmsgstr \"b\"\n" + tail, {{"after", "danach"}}, 1},
      {"non-UTF-8 bytes kept", "msgid \"\xff\"\nmsgstr \"\xfe\x80\"\n", {{"\xff", "\xfe\x80"}}, 1},
      {"msgid without msgstr at the end", "msgid \"a\"\n", {{"a", nullopt}}, 0},
      {"first of two entries wins",
       "msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n",
       {{"a", "b"}},
       1},
      {"binary", "\x1f\x8b\x08\0\"\\\n\"\n\\"s + tail, {{"after", "danach"}}, 1},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    CupsCatalogue catalogue = CupsCatalogue::Parse(c.text);
    EXPECT_EQ(catalogue.size(), c.entries);
    for (const auto& [id, expected] : c.lookups) {
      const std::string* found = catalogue.Find(id);
      EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, expected) << id;
    }
  }
}

TEST(CupsCatalogueRead, ReadsOnlyRegularFilesOfBoundedSize) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("catalogues");
  const std::string entry = "msgid \"a\"\nmsgstr \"b\"\n";
  harness::WriteFile(dir + "/plain.po", entry);
  std::filesystem::create_symlink(dir + "/plain.po", dir + "/link.po");
  std::filesystem::create_directory(dir + "/dir.po");
  ASSERT_EQ(mkfifo((dir + "/fifo.po").c_str(), 0644), 0);
  // At the limit, and one byte past it (sparse: the bytes need not exist).
  std::string at_limit = entry + "#";
  at_limit.resize(lumivex::kCupsCatalogueMaxBytes - 1, 'x');
  harness::WriteFile(dir + "/limit.po", at_limit + "\n");
  harness::WriteFile(dir + "/huge.po", entry);
  ASSERT_EQ(truncate((dir + "/huge.po").c_str(), lumivex::kCupsCatalogueMaxBytes + 1), 0);

  const std::map<std::string, bool> read = {
      {"plain.po", true}, {"link.po", true},  {"limit.po", true},    {"dir.po", false},
      {"fifo.po", false}, {"huge.po", false}, {"missing.po", false},
  };
  for (const auto& [name, readable] : read) {
    SCOPED_TRACE(name);
    std::optional<CupsCatalogue> catalogue = lumivex::ReadCupsCatalogue(dir + "/" + name);
    ASSERT_EQ(catalogue.has_value(), readable);
    if (readable) {
      EXPECT_EQ(catalogue->size(), 1u);
    }
  }
}

TEST(CupsCataloguePaths, LanguageThenItsLanguagePartThenC) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(lumivex::CupsCataloguePaths("/l", "pt_BR"),
            (Paths{"/l/pt_BR/cups_pt_BR.po", "/l/pt/cups_pt.po", "/l/C/cups_C.po"}));
  EXPECT_EQ(lumivex::CupsCataloguePaths("/l", "de"), (Paths{"/l/de/cups_de.po", "/l/C/cups_C.po"}));
  EXPECT_EQ(lumivex::CupsCataloguePaths("/l", "C"), (Paths{"/l/C/cups_C.po"}));
  for (const char* hostile : {"../../etc", "de/../x", "%s%n", "de.UTF-8", ""})
    EXPECT_EQ(lumivex::CupsCataloguePaths("/l", hostile), (Paths{"/l/C/cups_C.po"})) << hostile;
  EXPECT_EQ(lumivex::CupsCataloguePaths("", "de"), Paths{});
}

// Under de_DE (the library's language "de_DE"), in a child process, since
// the language and the catalogue are held from the first lookup on.
class CupsCatalogueTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
    unsetenv("LANGUAGE");
  }
  void TearDown() override { harness::LeaveGermanLocale(); }

  // The lookups of `messages` with `files` (relative path -> contents, a
  // directory where the contents are "/") under a fresh install directory.
  static std::vector<std::string> Lookups(
      const std::map<std::string, std::string>& files, const std::vector<std::string>& messages,
      const std::function<void(const std::string&)>& between = nullptr) {
    static int round = 0;
    const std::string install = harness::ScratchDir(("install" + std::to_string(round++)).c_str());
    const std::string locale = install + "/locale";
    for (const auto& [path, contents] : files) {
      std::filesystem::create_directories(std::filesystem::path(locale + "/" + path).parent_path());
      if (contents == "/")
        std::filesystem::create_directory(locale + "/" + path);
      else
        harness::WriteFile(locale + "/" + path, contents);
    }
    const std::string out = install + "/lookups";
    int status = harness::RunInChild([&] {
      lumivex::ForgetCupsCatalogueForTesting();
      lumivex::GetCupsGlobals().localedir = locale;
      std::string text;
      for (size_t i = 0; i < messages.size(); ++i) {
        if (i == 1 && between) between(locale);
        text += lumivex::CupsCatalogueText(messages[i].c_str());
        text += '\n';
      }
      harness::WriteFile(out, text);
      return 0;
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    std::string all = harness::ReadFile(out);
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(all.substr(at, end - at));
    return lines;
  }
};

std::string Po(const std::string& id, const std::string& text) {
  return std::string(kHeader) + "msgid \"" + id + "\"\nmsgstr \"" + text + "\"\n";
}

TEST_F(CupsCatalogueTextTest, TheLanguagesFileElseTheCFileElseTheText) {
  const std::string prompt = "Password for %s on %s? ";
  struct Row {
    const char* name;
    std::map<std::string, std::string> files;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"language part",
       {{"de/cups_de.po", Po(prompt, "Passwort f\u00fcr %s auf %s? ")},
        {"C/cups_C.po", Po(prompt, "C: %s %s")}},
       "Passwort f\u00fcr %s auf %s? "},
      {"full name first",
       {{"de_DE/cups_de_DE.po", Po(prompt, "DE: %s %s")},
        {"de/cups_de.po", Po(prompt, "de: %s %s")}},
       "DE: %s %s"},
      {"C fallback", {{"C/cups_C.po", Po(prompt, "C: %s %s")}}, "C: %s %s"},
      {"none", {}, prompt},
      {"the language's file without the entry",
       {{"de/cups_de.po", Po("Other", "Anderes")}, {"C/cups_C.po", Po(prompt, "C: %s %s")}},
       prompt},
      {"a directory in the file's place",
       {{"de/cups_de.po", "/"}, {"C/cups_C.po", Po(prompt, "C")}},
       "C"},
      {"names from elsewhere are not read",
       {{"de/LC_MESSAGES/cups.po", Po(prompt, "mo")}, {"cups_de.po", Po(prompt, "flat")}},
       prompt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Lookups(row.files, {prompt}), std::vector<std::string>{row.expected});
  }
}

// The language and the file are taken once: neither a later change of
// locale nor of the file changes a lookup.
TEST_F(CupsCatalogueTextTest, LanguageAndCatalogueAreHeld) {
  const std::string catalogue = std::string(kHeader) +
                                "msgid \"Unknown\"\nmsgstr \"Unbekannt\"\n\n"
                                "msgid \"OK\"\nmsgstr \"In Ordnung\"\n";
  auto change = [](const std::string& locale) {
    setlocale(LC_ALL, "C");
    harness::WriteFile(locale + "/de/cups_de.po", Po("OK", "anders"));
  };
  EXPECT_EQ(Lookups({{"de/cups_de.po", catalogue}}, {"Unknown", "OK"}, change),
            (std::vector<std::string>{"Unbekannt", "In Ordnung"}));
}

}  // namespace
