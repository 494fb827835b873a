// Every PPD status: the file that causes it, the line it names and its
// message.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/german_locale.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "ppd_test_util.h"
#include "runtime/cups_catalogue.h"

using namespace lumivex;
using ppdtest::LastLine;
using ppdtest::LastStatus;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class StatusTest : public ppdtest::PpdTest {};

struct StatusCase {
  int status;
  const char* message;
  std::string file;  // empty: the status is checked by the tests below
  int conformance;
  int line;
};

TEST_F(StatusTest, EachStatusWithLineAndMessage) {
  const std::vector<StatusCase> cases = {
      {0, "OK", Ppd("*Foo: bar\n"), 0, 2},
      {1, "Unable to open PPD file", "", 0, 0},
      {2, "NULL PPD file pointer", "", 0, 0},
      // 3 needs an allocation failure and 6 a group that cannot be made
      // outside strict width limits; only their messages are checked.
      {3, "Memory allocation error", "", 0, 0},
      {4, "Missing PPD-Adobe-4.x header", "*% comment first\n*PPD-Adobe: \"4.3\"\n", 0, 1},
      {5, "Missing value string", Ppd("*Foo: 1\n*Bar Baz\n"), 0, 3},
      {6, "Internal error", "", 0, 0},
      {7, "Bad OpenGroup", Ppd("*OpenGroup\n"), 0, 2},
      {8, "OpenGroup without a CloseGroup first", Ppd("*OpenGroup: A\n*OpenGroup: B\n"), 0, 3},
      {9, "Bad OpenUI/JCLOpenUI", Ppd("*OpenUI *Foo: PickSome\n"), 1, 2},
      {9, "Bad OpenUI/JCLOpenUI", Ppd("*JCLOpenUI *JCLFoo: PickSome\n"), 0, 2},
      {10, "OpenUI/JCLOpenUI without a CloseUI/JCLCloseUI first",
       Ppd("*OpenUI *A: PickOne\n*OpenUI *B: PickOne\n"), 1, 3},
      {10, "OpenUI/JCLOpenUI without a CloseUI/JCLCloseUI first",
       Ppd("*OpenUI *A: PickOne\n*JCLOpenUI *JCLB: PickOne\n"), 1, 3},
      {11, "Bad OrderDependency", Ppd("*OrderDependency: 10 AnySetup\n"), 0, 2},
      {12, "Bad UIConstraints", Ppd("*UIConstraints: *Duplex\n"), 0, 2},
      {13, "Missing asterisk in column 1", Ppd("*Foo: 1\nBar: 2\n"), 0, 3},
      {14, "Line longer than the maximum allowed (255 characters)",
       Ppd("*Foo: 1\n*Bar: \"" + std::string(300, 'x') + "\"\n"), 0, 3},
      {15, "Illegal control character", Ppd("*Foo: 1\n*Bar: a\x02z\n"), 1, 3},
      {16, "Illegal main keyword string", Ppd("*Fo\x7fo: 1\n"), 0, 2},
      {17, "Illegal option keyword string", Ppd("*Foo B\x7fr: 1\n"), 0, 2},
      {18, "Illegal translation string", Ppd("*Foo Bar/T\x01x: 1\n"), 0, 2},
      {18, "Illegal translation string", Ppd("*OpenGroup: G/" + std::string(40, 'g') + "\n"), 1, 2},
      {19, "Illegal whitespace character", Ppd("*Foo Bar : 1\n"), 1, 2},
      {20, "Bad custom parameter", Ppd("*ParamCustomPageSize Width: 1 points 72\n"), 0, 2},
      {20, "Bad custom parameter", Ppd("*ParamCustomPageSize Width: 1 length 72 144\n"), 0, 2},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_STREQ(PpdErrorString(c.status), c.message);
    if (c.file.empty()) continue;
    ppdtest::PpdTest::SetUp();
    auto ppd = Parse(c.file, c.conformance);
    EXPECT_EQ(ppd != nullptr, c.status == 0);
    int line = -1;
    EXPECT_EQ(PpdLastError(&line), c.status);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(StatusTest, UnknownStatusesAndNoPlaceForTheLine) {
  EXPECT_STREQ(PpdErrorString(21), "Unknown");
  EXPECT_STREQ(PpdErrorString(-1), "Unknown");
  EXPECT_EQ(PpdLastError(nullptr), 0);
}

// The messages come from the client library's catalogue file for its
// default language under the locale directory of its state record (here
// de_DE, so "de"), else from the "C" one; "Unknown" goes through our own
// catalogue first. Each case runs in a child: the language and the catalogue
// are held from the first lookup on.
TEST_F(StatusTest, MessagesInTheClientLibrarysLanguage) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
  unsetenv("LANGUAGE");
  const std::string catalogue =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgid \"Bad OpenGroup\"\nmsgstr \"OpenGroup (Testkatalog)\"\n\n"
      "msgid \"Unknown\"\nmsgstr \"Unbekannt (Testkatalog)\"\n\n"
      "msgid \"Missing asterisk in column 1\"\nmsgstr \"\"\n";
  struct Case {
    const char* file;
    std::vector<std::string> messages;  // of kPpdBadOpenGroup, 21, -1, kPpdMissingAsterisk
  };
  const std::vector<Case> cases = {
      {"de/cups_de.po",
       {"OpenGroup (Testkatalog)", "Unbekannt (Testkatalog)", "Unbekannt (Testkatalog)",
        "Missing asterisk in column 1"}},
      {"C/cups_C.po",
       {"OpenGroup (Testkatalog)", "Unbekannt (Testkatalog)", "Unbekannt (Testkatalog)",
        "Missing asterisk in column 1"}},
      {"fr/cups_fr.po", {"Bad OpenGroup", "Unknown", "Unknown", "Missing asterisk in column 1"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string install = harness::ScratchDir(("install" + std::to_string(round++)).c_str());
    const std::string path = install + "/locale/" + c.file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    harness::WriteFile(path, catalogue);
    const std::string out = install + "/messages";
    int status = harness::RunInChild([&] {
      ForgetCupsCatalogueForTesting();
      GetCupsGlobals().localedir = install + "/locale";
      std::string all;
      for (int code :
           {static_cast<int>(kPpdBadOpenGroup), 21, -1, static_cast<int>(kPpdMissingAsterisk)})
        all += std::string(PpdErrorString(code)) + "\n";
      harness::WriteFile(out, all);
      return 0;
    });
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const std::string& message : c.messages) expected += message + "\n";
    EXPECT_EQ(harness::ReadFile(out), expected);
  }
  harness::LeaveGermanLocale();
}

TEST_F(StatusTest, OpenFailuresSetStatusAndLineZero) {
  GetCupsGlobals().ppd_line = 7;
  EXPECT_FALSE(PpdOpenFile("/nonexistent/dir/file.ppd"));
  EXPECT_EQ(LastStatus(), kPpdFileOpenError);
  EXPECT_EQ(LastLine(), 0);
  EXPECT_FALSE(PpdOpenFile(nullptr));
  EXPECT_EQ(LastStatus(), kPpdNullFile);
  EXPECT_FALSE(PpdOpenFd(-1));
  EXPECT_EQ(LastStatus(), kPpdNullFile);
  EXPECT_FALSE(PpdOpenStream(static_cast<FILE*>(nullptr)));
  EXPECT_EQ(LastStatus(), kPpdNullFile);
  EXPECT_FALSE(PpdOpenStream(static_cast<cups_file_t*>(nullptr)));
  EXPECT_EQ(LastStatus(), kPpdNullFile);
}

TEST_F(StatusTest, StatusOfAnEarlierFailureIsClearedByTheNextParse) {
  EXPECT_FALSE(Parse(Ppd("*OpenGroup\n")));
  EXPECT_EQ(LastStatus(), kPpdBadOpenGroup);
  EXPECT_TRUE(Parse(Ppd("*Foo: 1\n")));
  EXPECT_EQ(LastStatus(), 0);
}

TEST_F(StatusTest, EfiGroupFailureFailsTheParseAtTheEnd) {
  // The group cannot be made (strict width limit); the parse goes on and
  // fails once the file has been read.
  auto ppd = Parse(Ppd("*%EFIGroup *G Name/" + std::string(45, 'd') + "\n*Foo: 1\n*Bar: 2\n"), 1);
  EXPECT_FALSE(ppd);
  EXPECT_EQ(LastStatus(), kPpdIllegalTranslation);
}

TEST_F(StatusTest, ConformanceHoldsForLaterParses) {
  PpdSetConformance(kPpdConformStrict);
  EXPECT_FALSE(ppdtest::OpenText(Ppd("*Foo: a\x01\n")));
  EXPECT_EQ(LastStatus(), kPpdIllegalCharacter);
  EXPECT_EQ(LastLine(), 2);
  PpdSetConformance(kPpdConformRelaxed);
  EXPECT_TRUE(ppdtest::OpenText(Ppd("*Foo: a\x01\n")));
}

}  // namespace
