// Value options: code templates filled in, one block each, the secure-print
// and hidden rules, and the job's texts kept from breaking out of PJL or
// PostScript.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "harness/german_locale.h"
#include "harness/message_capture.h"
#include "ppd/code_templates.h"
#include "ppd/value_options.h"
#include "ppd_test_util.h"
#include "runtime/job_values.h"

using namespace lumivex;

namespace {

PpdOption ValueOption(int ui, const char* keyword, const char* code, int section = kPpdOrderAny) {
  PpdOption option;
  option.ui = ui;
  option.keyword = keyword;
  option.code_template = code;
  option.section = section;
  return option;
}

// What emit_efi_code writes to a descriptor, or to a library stream.
std::string Emitted(PpdOption& option, bool secure, bool stream = false) {
  FILE* out = tmpfile();
  if (stream) {
    cups_file_t* fp = cupsFileOpenFd(dup(fileno(out)), "w");
    emit_efi_code(-1, fp, &option, secure);
    cupsFileClose(fp);
  } else {
    emit_efi_code(fileno(out), nullptr, &option, secure);
  }
  std::string text = ppdtest::ReadBack(out);
  fclose(out);
  return text;
}

class ValueOptionsTest : public ppdtest::PpdTest {
 protected:
  void TearDown() override {
    SetJobUser(nullptr);
    SetJobTitle(nullptr);
    ppdtest::PpdTest::TearDown();
  }
};

TEST_F(ValueOptionsTest, IntegerOptionBlock) {
  PpdOption option = ValueOption(kPpdUiInteger, "EFCopies", "/#copies <*EFCopies> def");
  option.value.integer = 3;
  EXPECT_EQ(PpdSubstituteOptionCode(&option), "/#copies 3 def");
  EXPECT_TRUE(option.state & kPpdStateChanged);
  const std::string block =
      "[{\n%%BeginFeature: *EFCopies 3\n/#copies 3 def\n%%EndFeature\n} stopped cleartomark\n";
  EXPECT_EQ(Emitted(option, false), block);
  EXPECT_EQ(Emitted(option, false, true), block);
}

TEST_F(ValueOptionsTest, RealOptionWithPointWhateverTheLocale) {
  PpdOption option = ValueOption(kPpdUiReal, "EFGamma", "<*EFGamma> ACMEgamma");
  option.value.real = 1.5f;
  EXPECT_EQ(PpdSubstituteOptionCode(&option), "1.500000 ACMEgamma");
  if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
  std::string text = Emitted(option, false);
  harness::LeaveGermanLocale();
  EXPECT_EQ(text,
            "[{\n%%BeginFeature: *EFGamma 1.500000\n1.500000 ACMEgamma\n%%EndFeature\n"
            "} stopped cleartomark\n");
}

TEST_F(ValueOptionsTest, BlankHiddenAndSecureTextOptions) {
  PpdOption option = ValueOption(kPpdUiText, "EFNote", "note <*EFNote>");
  option.text_value = "  ";
  EXPECT_EQ(PpdSubstituteOptionCode(&option), "");
  EXPECT_FALSE(option.state & kPpdStateChanged);
  EXPECT_EQ(Emitted(option, true), "");

  option.minimum.integer = kPpdTextHidden;
  EXPECT_EQ(Emitted(option, false),
            "[{\n%%BeginFeature: *EFNote   \nnote   \n%%EndFeature\n} stopped cleartomark\n");

  option.minimum.integer = kPpdTextSecPrint;
  option.text_value = "1234";
  EXPECT_EQ(Emitted(option, false), "");
  EXPECT_NE(Emitted(option, true), "");
}

TEST_F(ValueOptionsTest, SecureFlagFromEfDestination) {
  for (const char* destination : {"SecuredPrint", "securedprint"}) {
    auto ppd = ppdtest::Parse(
        ppdtest::Ppd(std::string("*OpenUI *EFDestination: PickOne\n*DefaultEFDestination: ") +
                     destination + "\n*EFDestination " + destination +
                     ": \"\"\n"
                     "*CloseUI: *EFDestination\n*%EFIGroup *EFGroup EFJobInfo/Job Information\n"
                     "*%EFIJobNote *EFPin/PIN: \"4 Numeric Password SecPrint\"\n"
                     "*%EFGroupPassword: \"PIN <*EFPin>\"\n*CloseUI: *EFPin\n"));
    ASSERT_TRUE(ppd);
    PpdMarkDefaults(ppd.get());
    ASSERT_GE(PpdMarkOption(ppd.get(), "EFPin", "1234"), 0);
    FILE* out = tmpfile();
    EXPECT_EQ(PpdEmitEfiOptions(ppd.get(), fileno(out), nullptr), 1);
    bool written = lseek(fileno(out), 0, SEEK_END) > 0;
    fclose(out);
    EXPECT_EQ(written, std::string(destination) == "SecuredPrint") << destination;
  }
}

TEST_F(ValueOptionsTest, JobValuesDateAndTemplatesWithoutPlaceholders) {
  PpdOption plain = ValueOption(kPpdUiInteger, "EFA", "no placeholders");
  EXPECT_EQ(PpdSubstituteOptionCode(&plain), "no placeholders");

  // In PostScript the parentheses of "(none)" are escaped like any others.
  PpdOption user =
      ValueOption(kPpdUiInteger, "EFA", "<*LumivexUsername>/<*LumivexJobname>", kPpdOrderJcl);
  EXPECT_EQ(PpdSubstituteOptionCode(&user), "(none)/(none)");

  // A title holding its own placeholder is inserted once.
  SetJobUser("alice");
  SetJobTitle("x<*LumivexJobname>y");
  EXPECT_EQ(PpdSubstituteOptionCode(&user), "alice/x<*LumivexJobname>y");

  PpdOption date = ValueOption(kPpdUiInteger, "EFA", "[<*LumivexDate>]");
  std::string text = PpdSubstituteOptionCode(&date);
  ASSERT_EQ(text.size(), 14u) << text;
  EXPECT_EQ(text.find_first_not_of("0123456789", 1), 13u) << text;
}

// The job's texts and text values cannot end a PostScript string or a
// quoted PJL value early.
TEST_F(ValueOptionsTest, JobTextsAreEscapedForPostScriptAndPjl) {
  SetJobUser("bob\"\n@PJL SET X=1");
  SetJobTitle("a)b\\c(");
  PpdOption ps = ValueOption(kPpdUiText, "EFNote", "(<*EFNote>) (<*LumivexJobname>) show");
  ps.text_value = "x) pop (";
  EXPECT_EQ(PpdSubstituteOptionCode(&ps), "(x\\) pop \\() (a\\)b\\\\c\\() show");

  PpdOption pjl =
      ValueOption(kPpdUiText, "EFNote", "@PJL SET USER=\"<*LumivexUsername>\" NOTE=\"<*EFNote>\"\n",
                  kPpdOrderJcl);
  pjl.text_value = "say \"hi\"";
  EXPECT_EQ(PpdSubstituteOptionCode(&pjl),
            "@PJL SET USER=\"bob'?@PJL SET X=1\" NOTE=\"say 'hi'\"\n");
  // A JCLSetup option writes its code alone.
  EXPECT_EQ(Emitted(pjl, false), PpdSubstituteOptionCode(&pjl));
}

// Templates and values longer than the old 1024-byte buffer come out whole.
TEST_F(ValueOptionsTest, NoLengthLimit) {
  std::string code(3000, 'x');
  code += "<*EFNote>";
  PpdOption option = ValueOption(kPpdUiText, "EFNote", code.c_str());
  option.text_value = std::string(500, 'y');
  std::string text = PpdSubstituteOptionCode(&option);
  EXPECT_EQ(text, std::string(3000, 'x') + std::string(500, 'y'));
  EXPECT_EQ(Emitted(option, false).size(),
            std::string("[{\n%%BeginFeature: *EFNote \n").size() + 500 + text.size() + 36);
}

// Placeholders brought in by earlier values are filled too, so a note
// holding the user's placeholder m times and a user holding the title's k
// times would give m * k titles: the result keeps the whole lines below the
// bound, with a word.
TEST_F(ValueOptionsTest, FilledTemplateIsBounded) {
  std::string note;
  while (note.size() + 18 <= kPpdMaxValue) note += "<*LumivexUsername>";
  std::string user;
  for (int i = 0; i < 2000; ++i) user += "<*LumivexJobname>";
  const std::string title(100, 't');
  SetJobUser(user.c_str());
  SetJobTitle(title.c_str());
  for (int section : {kPpdOrderAny, kPpdOrderJcl}) {
    PpdOption option =
        ValueOption(kPpdUiText, "EFNote",
                    "%first\n(<*LumivexJobname>) show\n(<*EFNote>) show\n%last\n", section);
    option.text_value = note;
    harness::MessageCapture capture;
    EXPECT_EQ(PpdSubstituteOptionCode(&option), "%first\n(" + std::string(100, 't') + ") show\n");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].find("EFNote"), std::string::npos);
  }
  // Right at the bound nothing is cut or said.
  const std::string code = std::string(kPpdCodeLimit - 3, 'x') + "<*EFNote>";
  PpdOption exact = ValueOption(kPpdUiText, "EFNote", code.c_str());
  exact.text_value = "abc";
  harness::MessageCapture capture;
  EXPECT_EQ(PpdSubstituteOptionCode(&exact), std::string(kPpdCodeLimit - 3, 'x') + "abc");
  EXPECT_TRUE(capture.messages().empty());
  // A template past the bound by itself keeps its whole lines too.
  const std::string huge = "keep\n" + std::string(kPpdCodeLimit, 'y') + "\nlost\n";
  PpdOption plain = ValueOption(kPpdUiInteger, "EFCopies", huge.c_str());
  EXPECT_EQ(PpdSubstituteOptionCode(&plain), "keep\n");
  EXPECT_EQ(capture.messages().size(), 1u);
}

TEST_F(ValueOptionsTest, ValueChoiceIsMadeOnceAndReused) {
  PpdOption option = ValueOption(kPpdUiInteger, "EFCopies", "copies <*EFCopies>");
  option.value.integer = 2;
  PpdChoice* first = PpdMakeValueChoice(&option);
  option.value.integer = 5;
  PpdChoice* second = PpdMakeValueChoice(&option);
  EXPECT_EQ(first, second);
  EXPECT_EQ(option.choices.size(), 1u);
  EXPECT_EQ(second->choice, "EFCopies");
  EXPECT_EQ(second->code.value_or(""), "copies 5");
  EXPECT_EQ(second->option, &option);
  EXPECT_FALSE(second->marked);
}

}  // namespace
