// Reading printcap files into the model: the layouts of both LPD systems,
// includes and include loops, and the callbacks the drivers rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/sandbox.h"
#include "printcap_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;
using printcap_test::Describe;

namespace {

class PrintcapReading : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    dir_ = harness::ScratchDir("printcap");
  }
  void TearDown() override { PrintcapFree(); }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    harness::WriteFile(path, text);
    return path;
  }
  PrintcapFile* ReadText(const std::string& text) {
    std::string path = Write("printcap", text);
    PrintcapRead(path.c_str(), kPrintcapEtcList, nullptr, nullptr);
    return PrintcapFindFile(path.c_str());
  }

  std::string dir_;
};

struct ReadCase {
  const char* what;
  const char* text;
  const char* expected;
};

TEST_F(PrintcapReading, LayoutsOfBothSystems) {
  const ReadCase cases[] = {
      {"one line", "lp|ps:sh:mx#0:sd=/var/spool/lpd/lp:\n", "lp|ps{sh;mx#0;sd=/var/spool/lpd/lp}"},
      {"backslash continuation", "lp:\\\n\t:sh:\\\n\t:lp=/dev/lp0:\n", "lp{sh;lp=/dev/lp0}"},
      {"blank text between colons adds nothing", "lp:\\\n   :\\\n\t:sh:\n", "lp{sh}"},
      {"value trailing blanks cut", "lp:sd=/x  :\n", "lp{sd=/x}"},
      {"backslash colon stays in the value", "lp:if=a\\:b:sh:\n", "lp{if=a\\:b;sh}"},
      {"number sign inside entry is numeric", "lp:pw#80:\n", "lp{pw#80}"},
      {"comment between entries", "#first\nlp:sh:\n# second\nps:sh:\n",
       "#first lp{sh} # second ps{sh}"},
      {"blank lines between entries", "lp:sh:\n\n\n\nps:sh:\n", "lp{sh} ps{sh}"},
      {"blank inside a name", "lp|Main Printer:sh:\n", "lp|Main Printer{sh}"},
      {"names trimmed", "  lp | ps :sh:\n", "lp|ps{sh}"},
      {"same name twice", "lp|lp:sh:\n", "lp{sh}"},
      {"LPRng continuation lines", "lp\n  :sd=/var/spool/lpd/lp\n  :lp=/dev/null\n  :sh\nps:sh:\n",
       "lp{sd=/var/spool/lpd/lp;lp=/dev/null;sh} ps{sh}"},
      {"LPRng names on following lines", "lp\n |alias one\n |two\n :sh:\n", "lp|alias one|two{sh}"},
      {"LPRng colon lines without indent", "lp\n:sh\n:mx#0\n", "lp{sh;mx#0}"},
      {"LPRng tabs and a value without colon", "lp:\n\t:sd=/x\n\t:mx#0\n", "lp{sd=/x;mx#0}"},
      {"entry ends at an unindented line", "lp:sh:\nps\n", "lp{sh} ps{}"},
      {"an indented name starts an entry", "lp:sh:\n\tps:mx#0:\n  q\n", "lp{sh} ps{mx#0} q{}"},
      {"LPRng blank lines and comments inside an entry",
       "lp\n  :sd=/s\n# inside\n\n   # indented\n  :lp=/dev/null\n\n  :mx#7\nps:sh:\n",
       "lp{sd=/s;lp=/dev/null;mx#7} # inside # indented ps{sh}"},
      {"comments after an entry stay between entries", "lp:sh:\n# note\n\nps:sh:\n",
       "lp{sh} # note ps{sh}"},
      {"last line without line end", "lp:sd=/x", "lp{sd=/x}"},
      {"capabilities without a name are kept", ":sh:\n", "{sh}"},
      {"names the name test would refuse are kept", "lp*x|a\\b:sh:\n", "lp*x|a\\b{sh}"},
  };
  for (const auto& c : cases) {
    PrintcapClear();
    PrintcapFile* f = ReadText(c.text);
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(Describe(f), c.expected) << c.what;
  }
}

TEST_F(PrintcapReading, IncludesAreReadDepthFirstIntoTheSameList) {
  std::string b = Write("b", "bq:sh:\n");
  std::string a = Write("a", "aq:sh:\ninclude " + b + "\n");
  std::string main = Write("main", "#top\ninclude " + a + "\nmq:sh:\n");
  std::vector<std::pair<std::string, std::string>> seen;  // entry name, file
  PrintcapRead(
      main.c_str(), kPrintcapSelectedList,
      [&](PrintcapEntry* e, PrintcapFile* f) -> void* {
        seen.emplace_back(PrintcapFirstName(e), f->path);
        return nullptr;
      },
      nullptr);
  std::vector<std::string> order;
  for (PrintcapFile* f = PrintcapSelectedFirstFile(); f; f = PrintcapNextFile(f))
    order.push_back(f->path);
  EXPECT_EQ(order, (std::vector<std::string>{main, a, b}));
  EXPECT_EQ(PrintcapEtcFirstFile(), nullptr);
  // Each entry belongs to the file it is written in; the include item comes
  // after the included file was read.
  std::vector<std::pair<std::string, std::string>> expected{{"aq", a}, {"bq", b}, {"mq", main}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Describe(PrintcapFindFile(main.c_str())), "#top <" + a + "> mq{sh}");
  EXPECT_EQ(PrintcapEntryCount(PrintcapFindFile(main.c_str())), 1);
}

TEST_F(PrintcapReading, IncludeLoopsReadEachFileOnce) {
  std::string main = dir_ + "/main";
  std::string other = Write("other", "oq:sh:\ninclude " + main + "\n");
  Write("main", "include " + main + "\ninclude " + other + "\nmq:sh:\n");
  int entries = 0;
  PrintcapRead(
      main.c_str(), kPrintcapEtcList,
      [&](PrintcapEntry*, PrintcapFile*) -> void* {
        entries++;
        return nullptr;
      },
      nullptr);
  EXPECT_EQ(entries, 2);
  int files = 0;
  for (PrintcapFile* f = PrintcapEtcFirstFile(); f; f = PrintcapNextFile(f)) files++;
  EXPECT_EQ(files, 2);
  // The same path is not read again, into either list.
  PrintcapRead(main.c_str(), kPrintcapSelectedList, nullptr, nullptr);
  EXPECT_EQ(PrintcapSelectedFirstFile(), nullptr);
}

TEST_F(PrintcapReading, CallbacksSeeEachEntryAndCapability) {
  std::string path = Write("printcap", "lp|ps:\\\n\t:sh:\\\n\t:lp=/dev/lp0:\\\n\t:mx#0:\n");
  std::vector<std::string> calls;
  int record = 0;
  PrintcapRead(
      path.c_str(), kPrintcapEtcList,
      [&](PrintcapEntry* e, PrintcapFile*) -> void* {
        // Called as soon as the first name is complete.
        calls.push_back("entry " + std::to_string(PrintcapNameCount(e)) + " " +
                        PrintcapFirstName(e));
        return &record;
      },
      [&](PrintcapEntry* e, const char* name, const char* value) {
        EXPECT_EQ(PrintcapGetEntryData(e), &record);
        calls.push_back(std::string(name) + (value ? "=" + std::string(value) : ""));
      });
  EXPECT_EQ(calls, (std::vector<std::string>{"entry 1 lp", "sh", "lp=/dev/lp0", "mx=0"}));
}

TEST_F(PrintcapReading, MissingFileChangesNothing) {
  testing::internal::CaptureStderr();
  PrintcapRead((dir_ + "/none").c_str(), kPrintcapEtcList, nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("fopen(printcap)"), std::string::npos);
  EXPECT_EQ(PrintcapEtcFirstFile(), nullptr);
}

TEST_F(PrintcapReading, SelectionDesignatesAFileOfEitherList) {
  std::string etc = Write("etc", "lp:sh:\n");
  std::string other = Write("other", "ps:sh:\n");
  EXPECT_STREQ(PrintcapSetPath(nullptr), "/etc/printcap");
  EXPECT_STREQ(PrintcapGetSelectedPath(), "/etc/printcap");
  PrintcapRead(etc.c_str(), kPrintcapEtcList, nullptr, nullptr);
  EXPECT_EQ(PrintcapSelectedFirstFile(), nullptr);
  // Selecting a file that was read into the /etc/printcap list designates it.
  EXPECT_EQ(PrintcapSelectFile(etc.c_str()), PrintcapEtcFirstFile());
  EXPECT_EQ(PrintcapSelectedFirstFile(), PrintcapEtcFirstFile());
  // A file not read yet is only recorded.
  EXPECT_EQ(PrintcapSelectFile(other.c_str()), nullptr);
  EXPECT_STREQ(PrintcapGetSelectedPath(), other.c_str());
  PrintcapRead(other.c_str(), kPrintcapSelectedList, nullptr, nullptr);
  PrintcapFile* sel = PrintcapSelectFile(other.c_str());
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->list, kPrintcapSelectedList);
  EXPECT_EQ(PrintcapFindFile(etc.c_str())->list, kPrintcapEtcList);
  // Clearing releases each file once, the selection stays a path.
  PrintcapClear();
  EXPECT_EQ(PrintcapFindFile(other.c_str()), nullptr);
  EXPECT_STREQ(PrintcapGetSelectedPath(), other.c_str());
}

}  // namespace
