#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "jobs/mime.h"
#include "runtime/handles.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

// A rule set in the suite's language for the kinds that the filters know.
constexpr const char* kSuiteTypes =
    "application/pdf pdf string(0,%PDF)\n"
    "application/postscript ps eps string(0,%!) string(0,<04>%!) \\\n"
    "  contains(0,128,<1B>%-12345X) + contains(0,4096,\"LANGUAGE=POSTSCRIPT\")\n"
    "application/x-shell sh string(0,#!/bin/sh)\n"
    "image/gif gif string(0,GIF87a) string(0,GIF89a)\n"
    "image/png png string(0,<89>PNG)\n"
    "image/jpeg jpg jpeg string(0,<FFD8FF>)\n"
    "text/plain txt printable(0,1024)\n";

struct Files {
  std::string dir;
  std::string Write(const std::string& name, const std::string& data) {
    std::string path = dir + "/" + name;
    harness::WriteFile(path, data);
    return path;
  }
};

class MimeTypingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    files_.dir = harness::ScratchDir("typing");
    types_dir_ = harness::ScratchDir("types");
  }
  // The type of the data under the rule line(s), as "super/type" or "".
  std::string TypeOf(const std::string& rules, const std::string& data, const char* name = "file") {
    MimeDatabase db;
    std::string types = files_.Write("rules.types", rules + "\n");
    MimeLoadTypesFile(&db, types.c_str());
    MimeType* type = MimeTypeOfFile(&db, files_.Write(name, data).c_str(), nullptr, nullptr);
    return type ? type->super + "/" + type->type : "";
  }
  Files files_;
  std::string types_dir_;
};

struct TestCase {
  const char* rule;
  std::string data;
  bool matches;
};

TEST_F(MimeTypingTest, TestsAgainstTheData) {
  std::string big(5000, 'x');
  big.replace(6, 3, "abc");
  std::string high = "abc";
  high += '\x80';
  const std::vector<TestCase> cases = {
      {"ascii(0,1024)", "", true},
      {"string(0,%!)", "", false},
      {"string(0,%!)", "%!PS", true},
      {"char(200,0)", std::string(100, 'a'), false},
      {"char(3,0x80)", high, true},
      {"int(0,0x25215053)", "%!PS-Adobe", true},
      {"short(0,0x2521)", "%!PS-Adobe", true},
      {"short(9,0x2521)", "%!PS-Adobe", false},
      {"contains(0,10,abc)", big, true},
      // The bytes may end exactly at the end of the region or of the data.
      {"contains(0,9,abc)", big, true},
      {"contains(0,8,abc)", big, false},
      {"contains(0,10,abc)", "xxxxxxabc", true},
      {"contains(4000,1000,xxxxa)", big, false},
      {"contains(4990,10,xxx)", big, true},
      {"ascii(0,10)", "ab\x01", false},
      {"ascii(0,2)", "ab\x01", true},
      {"ascii(10,5)", "abc", true},
      {"printable(0,4)", high, true},
      {"istring(0,ABC)", "abcd", true},
      {"string(4096,x)", big, true},
      {"char(-5,x)", "x", false},
      {"ascii(-1,4)", "x", true},
      {"ascii(0,-4)", "x", false},
      {"contains(0,2,abc)", "abc", false},
      // No bytes to compare, before the data or beyond the window.
      {"string(-1,'')", "abc", true},
      {"istring(-1,'')", "abc", true},
      {"contains(-1,0,'')", "abc", true},
      {"string(9000,'')", "abc", true},
      {"contains(9000,5,'')", "abc", true},
      {"contains(0,-1,'')", "abc", false},
  };
  for (const TestCase& c : cases) {
    EXPECT_EQ(TypeOf(std::string("a/b ") + c.rule, c.data), c.matches ? "a/b" : "")
        << c.rule << " on " << c.data.size() << " bytes";
  }
}

TEST_F(MimeTypingTest, NamesAndFirstTypeInOrderWins) {
  EXPECT_EQ(TypeOf("text/plain txt", "x", "report.txt"), "text/plain");
  EXPECT_EQ(TypeOf("text/plain txt", "x", "report.TXT"), "");
  EXPECT_EQ(TypeOf("b/z ascii(0,10)\na/z ascii(0,10)", "x"), "a/z");

  MimeDatabase db;
  MimeParseTypeRules(MimeAddType(&db, "a", "b"), "job1");
  CupsFile file(cupsFileOpen(files_.Write("data", "x").c_str(), "r"));
  EXPECT_NE(MimeTypeOfOpenFile(&db, file.get(), "/var/spool/x.job1", nullptr), nullptr);
  EXPECT_EQ(MimeTypeOfOpenFile(&db, file.get(), nullptr, nullptr), nullptr);
  EXPECT_EQ(MimeTypeOfFile(&db, "/nonexistent", nullptr, nullptr), nullptr);
  EXPECT_EQ(MimeTypeOfFile(nullptr, "/etc/passwd", nullptr, nullptr), nullptr);
}

TEST_F(MimeTypingTest, LocaleTestLeavesTheProcessLocaleAlone) {
  setlocale(LC_MESSAGES, "C");
  setenv("LC_MESSAGES", "C.UTF-8", 1);
  unsetenv("LC_ALL");
  EXPECT_EQ(TypeOf("a/b locale(C.UTF-8)", "x"), "a/b");
  EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), "C");
  EXPECT_EQ(TypeOf("a/b locale(C)", "x"), "");
  unsetenv("LC_MESSAGES");
}

// Groups: and/or lists, negation of tests and of whole groups, the first
// deciding result, an empty group.
TEST_F(MimeTypingTest, GroupsCombineAndNegate) {
  struct Case {
    const char* rules;
    const char* name;
    const char* data;
    bool matches;
  };
  const Case cases[] = {
      {"a/b !x y", "f.x", "", false},
      {"a/b !x y", "f.z", "", true},
      {"a/b x !y", "f.z", "", true},
      {"a/b x !y", "f.y", "", false},
      {"a/b x + string(0,ab), z", "f.x", "ab", true},
      {"a/b x + string(0,ab), z", "f.x", "cd", false},
      {"a/b x + string(0,ab), z", "f.z", "cd", true},
      {"a/b w x y + z", "f.x", "", true},
      {"a/b w x y + z", "f.y", "", false},
      {"a/b string(0,a) + (char(1,b) !char(2,c)) + !char(3,d)", "f", "abcx", true},
      {"a/b string(0,a) + (char(1,b) !char(2,c)) + !char(3,d)", "f", "abcd", false},
      {"a/b string(0,a) + (char(1,x) !char(2,c)) + !char(3,d)", "f", "abcx", false},
      {"a/b string(0,a) + (char(1,x) !char(2,y)) + !char(3,d)", "f", "abcx", true},
      {"a/b !(x (y (z)))", "f.z", "", false},
      {"a/b !(x (y (z)))", "f.q", "", true},
      {"a/b x\na/b , y\na/b , !z", "f.q", "", true},
      {"a/b x\na/b , y\na/b , !z", "f.z", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeOf(c.rules, c.data, c.name), c.matches ? "a/b" : "") << c.rules << " " << c.name;
  }

  // An empty group gives false, and true when negated.
  MimeDatabase db;
  MimeType* type = MimeAddType(&db, "a", "b");
  type->rules = new MimeRule;
  type->rules->operation = kMimeAnd;
  CupsFile file(cupsFileOpen(files_.Write("data", "x").c_str(), "r"));
  EXPECT_EQ(MimeTypeOfOpenFile(&db, file.get(), "f", nullptr), nullptr);
  type->rules->invert = 1;
  EXPECT_EQ(MimeTypeOfOpenFile(&db, file.get(), "f", nullptr), type);
}

// A site's rule file may nest groups a line deeper for every line: typing
// with it must not run out of stack.
TEST_F(MimeTypingTest, DeeplyNestedRulesType) {
  std::string rules = "text/deep x";
  for (int i = 0; i < 100000; ++i) rules += "\ntext/deep , x";
  MimeDatabase db;
  MimeLoadTypesFile(&db, files_.Write("deep.types", rules + "\n").c_str());
  int depth = 0;
  for (const MimeRule* rule = MimeFindType(&db, "text", "deep")->rules; rule; rule = rule->child)
    ++depth;
  ASSERT_GT(depth, 100000);
  const std::string data = files_.Write("data", "x");
  EXPECT_NE(MimeTypeOfFile(&db, data.c_str(), "f.x", nullptr), nullptr);
  EXPECT_EQ(MimeTypeOfFile(&db, data.c_str(), "f.y", nullptr), nullptr);
}

TEST(MimePatternTest, Table) {
  struct {
    const char* name;
    const char* pattern;
    int result;
  } cases[] = {
      {"file.tar.gz", "*.gz", 1}, {"a", "a*", 0},    {"ab", "a*", 1},  {"b1", "[ab]1", 1},
      {"c1", "[ab]1", 0},         {"a*", "a\\*", 1}, {"", "*", 0},     {"", "", 1},
      {"a.txt", "*.txt*", 0},     {"ab", "a*b", 1},  {"a1", "[]1", 0}, {"a1", "[a1", 0},
      {"abc", "a?c", 1},          {"a\\", "a\\", 1}, {"ab", "a\\", 0}, {"a", "a\\", 0},
      {"x.txt", "*", 1},          {"ax", "*x*", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MimeMatchPattern(c.name, c.pattern), c.result) << c.name << " " << c.pattern;
  }
  EXPECT_EQ(MimeMatchPattern(nullptr, "*"), 0);
  EXPECT_EQ(MimeMatchPattern("a", nullptr), 0);
  // Many stars against a long name that never matches: no blow-up.
  std::string name(4000, 'a');
  EXPECT_EQ(MimeMatchPattern(name.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"), 0);
}

TEST(MimeClassTest, Table) {
  MimeDatabase db;
  struct {
    const char* super;
    const char* type;
    int klass;
  } cases[] = {
      {"application", "postscript", 0},
      {"application", "pdf", 7},
      {"application", "x-cshell", 3},
      {"application", "x-shell", 3},
      {"application", "x-perl", 4},
      {"application", "x-csource", 5},
      {"application", "hp-HPGL", 6},
      {"text", "html", 2},
      {"image", "png", 1},
      {"application", "octet-stream", 8},
      {"video", "pdf", 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MimeTypeToDocClass(MimeAddType(&db, c.super, c.type)), c.klass) << c.type;
  }
  EXPECT_EQ(MimeTypeToDocClass(nullptr), 8);
}

// Real files: made by Ghostscript, gzip-compressed, plain text; typed with
// the suite's rule set in the install directory and with Debian's.
TEST_F(MimeTypingTest, RealFiles) {
  if (access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "no Ghostscript";
  const std::string page =
      "/Helvetica findfont 24 scalefont setfont 72 72 moveto (Lumivex) show "
      "showpage";
  struct Made {
    const char* name;
    const char* device;
    const char* type;
    int klass;
  } made[] = {{"page.ps", "ps2write", "application/postscript", 0},
              {"page.pdf", "pdfwrite", "application/pdf", 7},
              {"page.png", "png16m", "image/png", 1},
              {"page.jpg", "jpeg", "image/jpeg", 1}};
  harness::WriteFile(types_dir_ + "/suite.types", kSuiteTypes);
  harness::FreshEtc();
  FreeSettings();
  ASSERT_EQ(LoadSettings(types_dir_.c_str(), kSettingsSystemOnly), 1);
  MimeDatabasePtr db = MimeLoadDatabase(types_dir_.c_str(), nullptr);
  for (const Made& m : made) {
    const std::string out = files_.dir + "/" + m.name;
    harness::RunResult r = harness::Run(
        {.argv = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r20",
                  std::string("-sDEVICE=") + m.device, "-sOutputFile=" + out, "-c", page}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Without the extension too: the content decides.
    const std::string bare = files_.dir + "/bare-" + m.device;
    ASSERT_EQ(harness::Run({.argv = {"cp", out, bare}}).exit_code, 0);
    ASSERT_EQ(harness::Run({.argv = {"gzip", "-k", bare}}).exit_code, 0);
    for (const std::string& path : {out, bare, bare + ".gz"}) {
      int compressed = -1;
      MimeType* type = MimeTypeOfFile(db.get(), path.c_str(), nullptr, &compressed);
      ASSERT_NE(type, nullptr) << path;
      EXPECT_EQ(type->super + "/" + type->type, m.type) << path;
      EXPECT_EQ(compressed, path.ends_with(".gz") ? 1 : 0) << path;
      EXPECT_EQ(FileToDocClass(path.c_str()), m.klass) << path;
    }
  }
  const std::string text = files_.Write("notes", "Dear printer,\n\tplease print this.\n");
  EXPECT_EQ(FileToDocClass(text.c_str()), 2);
  const std::string script = files_.Write("run", "#!/bin/sh\necho hi\n");
  EXPECT_EQ(FileToDocClass(script.c_str()), 3);
  EXPECT_EQ(FileToDocClass(files_.Write("binary", std::string("\x01\x02\xff", 3)).c_str()), 8);
  EXPECT_EQ(FileToDocClass(""), 0);
  EXPECT_EQ(FileToDocClass("   "), 0);
  EXPECT_EQ(FileToDocClass(nullptr), 0);
  EXPECT_EQ(FileToDocClass("/nonexistent/file"), 8);

  // Debian's rule set: PostScript and the images by content (its PDF line
  // uses a keyword outside the language and adds nothing).
  if (access("/usr/share/cups/mime/mime.types", R_OK) == 0) {
    MimeDatabase debian;
    MimeLoadTypesFile(&debian, "/usr/share/cups/mime/mime.types");
    for (const char* device : {"ps2write", "png16m", "jpeg"}) {
      const std::string bare = files_.dir + "/bare-" + device;
      MimeType* type = MimeTypeOfFile(&debian, (bare + ".gz").c_str(), nullptr, nullptr);
      ASSERT_NE(type, nullptr) << device;
      EXPECT_EQ(MimeTypeToDocClass(type), device[0] == 'p' && device[1] == 's' ? 0 : 1) << device;
    }
    MimeType* type = MimeTypeOfFile(&debian, text.c_str(), nullptr, nullptr);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->super + "/" + type->type, "text/plain");
  }
  FreeSettings();
}

}  // namespace
}  // namespace lumivex
