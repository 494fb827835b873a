#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "harness/sandbox.h"
#include "jobs/mime.h"
#include "jobs/mime_tree.h"

namespace lumivex {
namespace {

using testing_mime::Dump;

struct RuleCase {
  const char* line;
  const char* super;
  const char* type;
  const char* tree;
};

MimeDatabasePtr LoadLines(const std::string& content) {
  std::string dir = harness::ScratchDir("mime");
  harness::WriteFile(dir + "/test.types", content);
  return MimeLoadDatabase(dir.c_str(), dir.c_str());
}

class MimeRuleTreeTest : public testing::TestWithParam<RuleCase> {};

TEST_P(MimeRuleTreeTest, LineGivesTree) {
  REQUIRE_SANDBOX();
  const RuleCase& c = GetParam();
  MimeDatabasePtr db = LoadLines(std::string(c.line) + "\n");
  ASSERT_TRUE(db);
  MimeType* type = MimeFindType(db.get(), c.super, c.type);
  ASSERT_NE(type, nullptr) << c.line;
  EXPECT_EQ(Dump(type), c.tree) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    RuleLines, MimeRuleTreeTest,
    testing::Values(
        RuleCase{"text/plain txt", "text", "plain", "OR(match *.txt)"},
        RuleCase{"Image/GIF gif", "image", "gif", "OR(match *.gif)"},
        RuleCase{"a/b x string(0,abc) + char(8,0x1b)", "a", "b",
                 "AND(match *.x, string 0 <61 62 63>, char 8 27)"},
        RuleCase{"a/b x y + z", "a", "b", "AND(match *.x, match *.y, match *.z)"},
        RuleCase{"a/b w x y + z", "a", "b", "OR(match *.w, match *.x, AND(match *.y, match *.z))"},
        RuleCase{"a/b tar.gz", "a", "b", "OR(match *.tar)"},
        RuleCase{"a/b !x y", "a", "b", "!OR(match *.x, match *.y)"},
        RuleCase{"a/b x !y", "a", "b", "OR(match *.x, !match *.y)"},
        RuleCase{"a/b x + y, z", "a", "b", "AND(match *.x, match *.y), match *.z"},
        RuleCase{"a/b string(0,<1B>E)", "a", "b", "OR(string 0 <1b 45>)"},
        RuleCase{"a/b char(3,5)", "a", "b", "OR(char 3 53)"},
        RuleCase{"a/b char(3,0x35)", "a", "b", "OR(char 3 53)"},
        RuleCase{"a/b char(3,10)", "a", "b", "OR(char 3 10)"},
        RuleCase{"a/b ascii(0,99999)", "a", "b", "OR(ascii 0 4096)"},
        RuleCase{"a/b short(0, 0x2521) int(4,'ab')", "a", "b", "OR(short 0 9505, int 4 0)"},
        RuleCase{"a/b contains(0,1024,\"%!\") locale(C)", "a", "b",
                 "OR(contains 0 1024 <25 21>, locale C)"},
        RuleCase{"a/b istring(1,'A b') printable(2, 30)", "a", "b",
                 "OR(istring 1 <41 20 62>, printable 2 30)"},
        RuleCase{"a/b (x y) z", "a", "b", "OR(match *.x, match *.y), match *.z"},
        RuleCase{"foo/bar a \\\nb", "foo", "bar", "OR(match *.a, match *.b)"},
        RuleCase{"a/b string(0,<>)", "a", "b", "OR(string 0 <>)"},
        // "+" after a ")" that closed a top-level group: the group gets an AND
        // of its own with what follows.
        RuleCase{"a/b (x y) + z", "a", "b", "AND(OR(match *.x, match *.y), match *.z)"},
        RuleCase{"a/b (x y) + (z w)", "a", "b",
                 "AND(OR(match *.x, match *.y), OR(match *.z, match *.w))"}));

TEST(MimeRulesTest, LinesWithAnErrorAddNoneOfTheirRules) {
  REQUIRE_SANDBOX();
  const std::vector<std::string> bad = {"a/b x frob(1)",
                                        "a/b x string(0,<1G>)",
                                        "a/b x string(0,\"abc)",
                                        "a/b x ) )",
                                        "a/b x string(0,<1>)",
                                        "a/b x string(0,<1B)",
                                        "a/b x char(1,2,3,4)",
                                        "a/b x char(1,2",
                                        "a/b x match(" + std::string(64, 'p') + ")",
                                        "a/b x string(0," + std::string(65, 'q') + ")",
                                        "a/b x string(0,'" + std::string(300, 'q') + "')",
                                        "a/b x ascii(0," + std::string(300, '1') + ")"};
  for (const std::string& line : bad) {
    MimeDatabasePtr db = LoadLines("a/b keep\n" + line + "\n");
    MimeType* type = MimeFindType(db.get(), "a", "b");
    ASSERT_NE(type, nullptr) << line;
    EXPECT_EQ(Dump(type), "OR(match *.keep)") << line;
    EXPECT_EQ(MimeParseTypeRules(type, line.c_str() + 4), -1) << line;
    EXPECT_EQ(Dump(type), "OR(match *.keep)") << line;
  }
}

TEST(MimeRulesTest, NamesAndLimits) {
  REQUIRE_SANDBOX();
  const std::string long_type(300, 't');
  MimeDatabasePtr db = LoadLines(
      "abcdefghijklmnop/x y\n# a/comment\n\nnoslash\n"
      "a/" +
      long_type + "\n" + "ok/one\nok/two a\nok/one b\n");
  ASSERT_TRUE(db);
  // A super-type of 16 characters, a comment, a blank line and a line
  // without "/" add nothing.
  EXPECT_EQ(MimeFindType(db.get(), "abcdefghijklmnop", "x"), nullptr);
  MimeType* cut = MimeFindType(db.get(), "a", long_type.c_str());
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->type.size(), 255u);
  EXPECT_EQ(Dump(cut), "OR(match *." + std::string(45, 't') + ")");
  EXPECT_EQ(Dump(MimeFindType(db.get(), "OK", "One")), "OR(match *.b)");
  EXPECT_EQ(MimeCountTypes(db.get()), 3);
  std::vector<std::string> order;
  for (MimeType* t = MimeFirstType(db.get()); t; t = MimeNextType(db.get(), t))
    order.push_back(t->super + "/" + t->type.substr(0, 3));
  EXPECT_EQ(order, (std::vector<std::string>{"a/ttt", "ok/one", "ok/two"}));
  EXPECT_EQ(MimeParseTypeRules(nullptr, "x"), -1);
  EXPECT_EQ(MimeAddType(db.get(), "ok", "ONE"), MimeFindType(db.get(), "ok", "one"));
  MimeRemoveType(db.get(), MimeFindType(db.get(), "ok", "one"));
  EXPECT_EQ(MimeCountTypes(db.get()), 2);
  EXPECT_EQ(MimeLoadDatabase("/nonexistent", nullptr), nullptr);
  EXPECT_EQ(MimeMergeDirectory(nullptr, nullptr, nullptr), nullptr);
}

TEST(MimeRulesTest, FilesWhosePathDoesNotFitAreNotLoadedCut) {
  REQUIRE_SANDBOX();
  std::string dir = harness::ScratchDir("mime");
  while (dir.size() < 1030) {
    dir += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  harness::WriteFile(dir + "/a.types", "long/type x\n");
  MimeDatabasePtr db = MimeLoadDatabase(dir.c_str(), nullptr);
  ASSERT_TRUE(db);
  EXPECT_EQ(MimeCountTypes(db.get()), 0);
}

// Debian's installed rule set: its trees are what its rules say; the two
// lines that use keywords outside the language (regex, priority) add nothing.
TEST(MimeRulesTest, RealRuleSet) {
  const char* path = "/usr/share/cups/mime/mime.types";
  if (access(path, R_OK) != 0) GTEST_SKIP() << "no installed rule set";
  MimeDatabase db;
  MimeLoadTypesFile(&db, path);
  EXPECT_GT(MimeCountTypes(&db), 30);
  EXPECT_EQ(Dump(MimeFindType(&db, "image", "gif")),
            "OR(match *.gif, string 0 <47 49 46 38 37 61>, string 0 <47 49 46 38 39 61>)");
  EXPECT_EQ(Dump(MimeFindType(&db, "application", "postscript")),
            "OR(match *.ai, match *.eps, match *.ps, string 0 <25 21>, string 0 <04 25 21>, "
            "AND(contains 0 128 <1b 25 2d 31 32 33 34 35 58>, "
            "OR(contains 0 4096 <4c 41 4e 47 55 41 47 45 3d 50 4f 53 54 53 43 52 49 50 54>, "
            "contains 0 4096 <4c 41 4e 47 55 41 47 45 20 3d 20 50 6f 73 74 73 63 72 69 70 74>, "
            "contains 0 4096 <4c 41 4e 47 55 41 47 45 20 3d 20 50 6f 73 74 53 63 72 69 70 74>, "
            "contains 0 4096 <4c 41 4e 47 55 41 47 45 20 3d 20 50 4f 53 54 53 43 52 49 50 54>, "
            "AND(contains 0 4096 <0a 25 21>, !contains 0 4096 "
            "<45 4e 54 45 52 20 4c 41 4e 47 55 41 47 45>))))");
  EXPECT_EQ(Dump(MimeFindType(&db, "application", "pdf")), "");
  EXPECT_EQ(Dump(MimeFindType(&db, "image", "pwg-raster")), "");
  EXPECT_EQ(Dump(MimeFindType(&db, "image", "x-sgi-rgb")),
            "OR(match *.rgb, match *.sgi, match *.bw, match *.icon, short 0 474)");
}

// Comment and empty lines are passed over before continuation lines are
// joined: a comment that ends in a backslash leaves the next line alone,
// while a rule line still takes in the line after its backslash.
TEST(MimeRulesTest, CommentEndingInBackslashKeepsTheNextLine) {
  REQUIRE_SANDBOX();
  MimeDatabasePtr db = LoadLines(
      "# a comment \\\ntext/plain txt\n"
      "#\\\nimage/gif gif\n"
      "a/b x \\\n# y\n");
  ASSERT_TRUE(db);
  EXPECT_EQ(Dump(MimeFindType(db.get(), "text", "plain")), "OR(match *.txt)");
  EXPECT_EQ(Dump(MimeFindType(db.get(), "image", "gif")), "OR(match *.gif)");
  EXPECT_EQ(Dump(MimeFindType(db.get(), "a", "b")), "OR(match *.x)");
  EXPECT_EQ(MimeCountTypes(db.get()), 3);
}

// The files of a directory load in the order of their names, whatever order
// the directory lists them in.
TEST(MimeRulesTest, FilesLoadInNameOrder) {
  REQUIRE_SANDBOX();
  std::string dir = harness::ScratchDir("mime-order");
  for (const char* name : {"m", "z", "a", "q", "b"})
    harness::WriteFile(dir + "/" + name + ".types", std::string("x/y ") + name + "\n");
  harness::WriteFile(dir + "/c.types.off", "x/y off\n");
  MimeDatabasePtr db = MimeLoadDatabase(dir.c_str(), nullptr);
  ASSERT_TRUE(db);
  EXPECT_EQ(Dump(MimeFindType(db.get(), "x", "y")),
            "OR(match *.a), OR(match *.b), OR(match *.m), OR(match *.q), OR(match *.z)");
}

// Many lines for one type append behind the last rule; the tree is the same
// as when the lines come one at a time.
TEST(MimeRulesTest, ManyLinesOfOneType) {
  MimeType one;
  std::string expected;
  for (const char* line : {"a", "b + c", ", d", "e", "(f g) + h", "i"})
    EXPECT_EQ(MimeParseTypeRules(&one, line), 0) << line;
  EXPECT_EQ(Dump(&one),
            "AND(OR(match *.a), AND(match *.b, match *.c)), match *.d, OR(match *.e), "
            "AND(OR(match *.f, match *.g), match *.h), OR(match *.i)");
}

// The filter list, which no rule file fills, is walked and emptied as a
// list; a filter that is not in it is left alone.
TEST(MimeRulesTest, FilterList) {
  MimeDatabasePtr db = MimeNewDatabase();
  EXPECT_EQ(MimeFirstFilter(db.get()), nullptr);
  EXPECT_EQ(MimeFirstFilter(nullptr), nullptr);
  EXPECT_EQ(MimeNextFilter(nullptr, nullptr), nullptr);
  EXPECT_EQ(MimeCountFilters(db.get()), 0);
  EXPECT_EQ(MimeCountFilters(nullptr), 0);
  MimeRemoveFilter(db.get(), nullptr);
  MimeRemoveFilter(nullptr, nullptr);

  MimeType* text = MimeAddType(db.get(), "text", "plain");
  MimeType* ps = MimeAddType(db.get(), "application", "postscript");
  for (const char* program : {"texttops", "pstops", "pdftops"})
    db->filters.push_back(std::make_unique<MimeFilter>(MimeFilter{text, ps, 1, program}));
  db->sources.emplace(std::vector<MimeFilter*>{db->filters[0].get()});
  std::vector<std::string> walked;
  for (MimeFilter* f = MimeFirstFilter(db.get()); f; f = MimeNextFilter(db.get(), f))
    walked.push_back(f->program);
  EXPECT_EQ(walked, (std::vector<std::string>{"texttops", "pstops", "pdftops"}));
  EXPECT_EQ(MimeCountFilters(db.get()), 3);

  MimeFilter stranger{text, ps, 1, "stranger"};
  MimeRemoveFilter(db.get(), &stranger);
  EXPECT_EQ(MimeCountFilters(db.get()), 3);
  EXPECT_TRUE(db->sources);

  MimeRemoveFilter(db.get(), db->filters[1].get());
  EXPECT_EQ(MimeCountFilters(db.get()), 2);
  EXPECT_FALSE(db->sources);
  EXPECT_EQ(MimeNextFilter(db.get(), MimeFirstFilter(db.get()))->program, "pdftops");
  EXPECT_EQ(MimeNextFilter(db.get(), &stranger), nullptr);
  MimeFreeDatabase(std::move(db));  // the rest go with it; the leak check sees
}

// A type's rule list is freed with every group below it, also when the
// groups nest deeper than a stack could follow; the type then takes new
// rules from scratch.
TEST(MimeRulesTest, FreeRules) {
  MimeFreeRules(nullptr);
  MimeType type;
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(MimeParseTypeRules(&type, ", x"), 0);
  int depth = 0;
  for (MimeRule* rule = type.rules; rule; rule = rule->child) ++depth;
  EXPECT_GT(depth, 100000);
  MimeFreeRules(type.rules);
  type.rules = type.tail = nullptr;
  EXPECT_EQ(MimeParseTypeRules(&type, "z"), 0);
  EXPECT_EQ(Dump(&type), "OR(match *.z)");
}

}  // namespace
}  // namespace lumivex
