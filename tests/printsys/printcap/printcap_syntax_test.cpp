// Reading as each print system reads its printcap, and writing back so that
// the file reads back the same: comment lines inside entries, a backslash
// before a blank line, line ends in capability names, names that look like
// comments or include lines, CRLF files, NUL bytes, values left open at the
// end of the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "harness/sandbox.h"
#include "printcap_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;
using namespace std::string_literals;
using printcap_test::Describe;

namespace {

class PrintcapSyntaxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    path_ = harness::ScratchDir("printcap") + "/printcap";
  }
  void TearDown() override {
    PrintcapFree();
    PrintcapSetSyntax(kPrintcapLprngSyntax);
  }
  PrintcapFile* Read(int syntax) {
    PrintcapClear();
    PrintcapSetSyntax(syntax);
    PrintcapRead(path_.c_str(), kPrintcapEtcList, nullptr, nullptr);
    return PrintcapFindFile(path_.c_str());
  }
  PrintcapFile* ReadText(int syntax, const std::string& text) {
    harness::WriteFile(path_, text);
    unlink((path_ + ".bak").c_str());
    return Read(syntax);
  }
  std::string path_;
};

constexpr int kLprng = kPrintcapLprngSyntax;
constexpr int kBsd = kPrintcapBsdSyntax;

struct SyntaxCase {
  const char* what;
  std::string text;
  std::string lprng;  // as LPRng reads it
  std::string bsd;    // as BSD reads it
};

const std::string kCommentedLine =
    "lp:\\\n\t:sh:\\\n#\t:sd=/nonexistent:\\\n\t:lp=/dev/null:\nq2:sd=/q2:\n";
const std::string kBlankAfterBackslash = "lp:\\\n\t:sd=/lp:\\\n\t:lp=/dev/null:\\\n\nq2:sd=/q2:\n";

TEST_F(PrintcapSyntaxTest, ReadAsEachSystemReadsIt) {
  const SyntaxCase cases[] = {
      {"a commented-out line inside a continued entry", kCommentedLine,
       "lp{sh;%\t:sd=/nonexistent:;lp=/dev/null} q2{sd=/q2}",
       "lp{sh;%\t:sd=/nonexistent:;lp=/dev/null} q2{sd=/q2}"},
      {"an indented comment line", "lp:\\\n\t:sh:\\\n  # off:\\\n\t:mx#0:\n", "lp{sh;% off:;mx#0}",
       "lp{sh;% off:;mx#0}"},
      {"a comment line without backslash", "lp:\\\n\t:sh:\\\n#c\n\t:lp=/dev/null:\n",
       "lp{sh;%c;lp=/dev/null}", "lp{sh;%c} {lp=/dev/null}"},
      {"a backslash before a blank line", kBlankAfterBackslash,
       "lp{sd=/lp;lp=/dev/null;\n\nq2;sd=/q2}", "lp{sd=/lp;lp=/dev/null} q2{sd=/q2}"},
      {"blanks after the backslash", "lp:sh:\\ \n\t:mx#0:\n", "lp{sh;mx#0}", "lp{sh} {mx#0}"},
      {"LPRng's indented lines", "lp\n  :sh\n", "lp{sh}", "lp{} {sh}"},
      {"a CRLF line holding only CR", "lp:sh:\r\n\r\n:mx#0:\r\n", "lp{sh;mx#0}", "lp{sh} {mx#0}"},
      {"capability names cut only at the end", "lp: sh :xx =v:\n", "lp{ sh;xx =v}",
       "lp{ sh;xx =v}"},
      {"a value a backslash leaves open at the end", "lp:sh:xx=a\\", "lp{sh}", "lp{sh}"},
      {"a NUL byte in a value", "lp:xx=a\0b:\n"s, "lp{xx=a\0b}"s, "lp{xx=a\0b}"s},
      {"include with a tab", "include\t/none\nlp:sh:\n", "</none> lp{sh}", "</none> lp{sh}"},
      {"include is a whole word", "includex /p:sh:\n", "includex /p{sh}", "includex /p{sh}"},
      {"include only first on its line", "|include /x:sh:\n", "include /x{sh}", "include /x{sh}"},
  };
  for (const auto& c : cases) {
    for (int syntax : {kLprng, kBsd}) {
      testing::internal::CaptureStderr();  // the include of /none
      PrintcapFile* f = ReadText(syntax, c.text);
      testing::internal::GetCapturedStderr();
      ASSERT_NE(f, nullptr) << c.what;
      EXPECT_EQ(Describe(f), syntax == kLprng ? c.lprng : c.bsd)
          << c.what << " (syntax " << syntax << ")";
    }
  }
}

struct WriteCase {
  const char* what;
  std::string text;
  std::string lprng;  // written in LPRng's syntax
  std::string bsd;    // written in BSD's ("" when the same)
};

// Written, each file reads back to the same model, and a second write changes
// nothing.
TEST_F(PrintcapSyntaxTest, WrittenFilesReadBackTheSame) {
  const WriteCase cases[] = {
      {"a commented-out line stays a comment", kCommentedLine,
       "lp:\\\n\t:sh:\\\n#\t:sd=/nonexistent:\\\n\t:lp=/dev/null:\n\nq2:\\\n\t:sd=/q2:\n\n", ""},
      {"a trailing comment line ends the entry", "lp:\\\n\t:sh:\\\n#c\\\n",
       "lp:\\\n\t:sh:\\\n#c\n\n", ""},
      // LPRng merges the second entry into the first; its first line still
      // starts an entry for BSD.
      {"a backslash before a blank line", kBlankAfterBackslash,
       "lp:\\\n\t:sd=/lp:\\\n\t:lp=/dev/null:\\\n\t:\\\n\nq2:\\\n\t:sd=/q2:\n\n",
       "lp:\\\n\t:sd=/lp:\\\n\t:lp=/dev/null:\n\nq2:\\\n\t:sd=/q2:\n\n"},
      {"a line end in a capability name", "lp:sh:a\\\n  b:mx#0:\n",
       "lp:\\\n\t:sh:\\\n\t:a\\\n  b:\\\n\t:mx#0:\n\n", ""},
      {"a first name that looks like a comment", "|#lp:sh:\n", "|#lp:\\\n\t:sh:\n\n", ""},
      {"a first name that looks like an include line", ":sh:\n|include /tmp/x:\n",
       "|include /tmp/x:\\\n\t:sh:\n\n", ":\\\n\t:sh:\n\n|include /tmp/x:\n\n"},
      {"an open value at the end", "lp:xx=a\\", "lp:\n\n", ""},
      {"a NUL byte", "lp|a\0b:xx=a\0b:\n#c\0d\n"s, "lp|a\0b:\\\n\t:xx=a\0b:\n\n#c\0d\n"s, ""},
      {"names with blanks", "lp: sh :xx =v:\n", "lp:\\\n\t: sh:\\\n\t:xx =v:\n\n", ""},
  };
  for (const auto& c : cases) {
    for (int syntax : {kLprng, kBsd}) {
      SCOPED_TRACE(std::string(c.what) + " (syntax " + std::to_string(syntax) + ")");
      PrintcapFile* f = ReadText(syntax, c.text);
      ASSERT_NE(f, nullptr);
      const std::string model = Describe(f);
      ASSERT_EQ(PrintcapWriteAll(), 1);
      const std::string written = harness::ReadFile(path_);
      EXPECT_EQ(written, syntax == kBsd && !c.bsd.empty() ? c.bsd : c.lprng);
      EXPECT_EQ(Describe(Read(syntax)), model);
      ASSERT_EQ(PrintcapWriteAll(), 1);
      EXPECT_EQ(harness::ReadFile(path_), written);
    }
  }
}

// What the format cannot express is refused before anything is written.
TEST_F(PrintcapSyntaxTest, InexpressibleEditsAreRefused) {
  struct Edit {
    const char* what;
    void (*apply)(PrintcapFile* f);
    bool bsd_writes;  // BSD's syntax can express it
  };
  const Edit edits[] = {
      {"an include-like name after another entry",
       [](PrintcapFile* f) {
         PrintcapAddName(PrintcapFindEntryByName(f, "ps"), "include /tmp/x", 1);
       },
       true},
      {"a nameless entry after another entry",
       [](PrintcapFile* f) { PrintcapFindEntryByName(f, "ps")->names.clear(); }, true},
      {"a colon in a capability name",
       [](PrintcapFile* f) { PrintcapAddCapability(PrintcapFirstEntry(f), "a:b", nullptr, 0); },
       false},
      {"a name with a leading blank",
       [](PrintcapFile* f) { PrintcapRenameName(PrintcapFirstEntry(f), "lp", " lp"); }, false},
      {"a line end in a comment", [](PrintcapFile* f) { PrintcapAddComment(f, "a\nb:sh:"); },
       false},
      {"a backslash at the end of a value",
       [](PrintcapFile* f) { PrintcapAddCapability(PrintcapFirstEntry(f), "xx", "a\\", 0); },
       false},
  };
  const std::string original = "lp:sh:\nps:sh:\n";
  for (const auto& edit : edits) {
    for (int syntax : {kLprng, kBsd}) {
      SCOPED_TRACE(std::string(edit.what) + " (syntax " + std::to_string(syntax) + ")");
      PrintcapFile* f = ReadText(syntax, original);
      edit.apply(f);
      const std::string model = Describe(f);
      printcap_test::MessageCapture capture;
      if (syntax == kBsd && edit.bsd_writes) {
        EXPECT_EQ(PrintcapWriteAll(), 1);
        EXPECT_EQ(Describe(Read(syntax)), model);
        continue;
      }
      EXPECT_EQ(PrintcapWriteAll(), 0);
      EXPECT_EQ(harness::ReadFile(path_), original);
      EXPECT_FALSE(harness::FileExists(path_ + ".bak"));
      ASSERT_EQ(capture.messages().size(), 1u);
      EXPECT_NE(capture.messages()[0].find("cannot be written so that it reads back the same"),
                std::string::npos)
          << capture.messages()[0];
    }
  }
}

}  // namespace
