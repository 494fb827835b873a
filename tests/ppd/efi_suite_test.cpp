// The suite's keywords and the EFI extensions.
#include <string>

#include "harness/sandbox.h"
#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::LastStatus;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class EfiSuiteTest : public ppdtest::PpdTest {};

PpdGroup* OptionGroup(PpdFile& ppd, const char* keyword) {
  return PpdFindOptionGroup(&ppd, keyword);
}

TEST_F(EfiSuiteTest, FixtureWithEveryKind) {
  auto ppd = PpdOpenFile(harness::SourcePath("tests/ppd/fixtures/efi-suite.ppd").c_str());
  ASSERT_TRUE(ppd) << LastStatus();
  EXPECT_EQ(*ppd->identify, "ACME Fiery X3");
  EXPECT_EQ(*ppd->printer_language, "PostScript");
  EXPECT_EQ(ppd->priority, 30);
  EXPECT_EQ(*ppd->url, "http://www.example.com/fiery");
  EXPECT_EQ(*ppd->mib, "MFG:ACME;MDL:Fiery");
  EXPECT_EQ(ppd->no_separate_jobs, 1);
  EXPECT_EQ(*ppd->admin_url, "http://printer/admin");
  EXPECT_EQ(*ppd->mib_model_name, "Fiery X3");
  EXPECT_EQ(*ppd->ipp, "ipp://printer/print");
  EXPECT_EQ(ppd->efi_version, 1);
  // The model fields are no attributes; the flag and the rules are.
  for (const char* name : {"LumivexIdentify", "LumivexLanguage", "LumivexPriority", "LumivexURL",
                           "LumivexMIB", "LumivexAdminURL", "LumivexMibModelName", "LumivexIPP"}) {
    EXPECT_FALSE(PpdFindAttr(ppd.get(), name, nullptr)) << name;
  }
  for (const char* name :
       {"LumivexNoSeparateJobs", "LumivexTransOption", "LumivexTransChoice", "LumivexGDIBand",
        "sppGDIBand", "EFVersion", "EFIRange", "EFIFloatRange", "EFIJobNote", "EFIGroup"}) {
    EXPECT_TRUE(PpdFindAttr(ppd.get(), name, nullptr)) << name;
  }
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "Notes1", nullptr));

  ASSERT_EQ(ppd->translations.size(), 2u);
  EXPECT_EQ(ppd->translations[0].number, 2);  // newest first
  EXPECT_EQ(ppd->translations[0].first, "EFMediaType Plain");
  EXPECT_EQ(ppd->translations[0].second, "MediaType Plain");
  EXPECT_EQ(ppd->translations[1].first, "EFMediaType");
  EXPECT_EQ(ppd->translations[1].second, "MediaType");

  EXPECT_EQ(PpdPageSize(ppd.get(), "A4")->gdi_band, 128);
  EXPECT_EQ(PpdPageSize(ppd.get(), "Letter")->gdi_band, 64);

  EXPECT_EQ(OptionGroup(*ppd, "EFDuplexer")->name.view(), "InstallableOptions");
  EXPECT_EQ(OptionGroup(*ppd, "EFDuplexer")->text.view(), "Installable Options");

  PpdOption* copies = PpdFindOption(ppd.get(), "EFCopies");
  ASSERT_TRUE(copies);
  EXPECT_EQ(OptionGroup(*ppd, "EFCopies")->text.view(), "Job Information");
  EXPECT_EQ(copies->ui, kPpdUiInteger);
  EXPECT_EQ(copies->minimum.integer, 1);
  EXPECT_EQ(copies->maximum.integer, 999);
  EXPECT_EQ(copies->third.integer, 1);
  EXPECT_EQ(copies->value.integer, 1);
  EXPECT_EQ(copies->defchoice.view(), "1");
  EXPECT_EQ(*copies->code_template, "@PJL SET QTY=&");

  PpdOption* gamma = PpdFindOption(ppd.get(), "EFGamma");
  ASSERT_TRUE(gamma);
  EXPECT_EQ(OptionGroup(*ppd, "EFGamma")->name.view(), "UserInput");
  EXPECT_EQ(gamma->ui, kPpdUiReal);
  EXPECT_FLOAT_EQ(gamma->minimum.real, 0.5f);
  EXPECT_FLOAT_EQ(gamma->maximum.real, 2.5f);
  EXPECT_FLOAT_EQ(gamma->third.real, 0.1f);
  EXPECT_FLOAT_EQ(gamma->value.real, 1.8f);
  EXPECT_EQ(gamma->defchoice.view(), "1.800000");
  EXPECT_EQ(gamma->text.view(), "Gamma \xc2\xb5");  // converted from ISO-8859-1

  PpdOption* notes = PpdFindOption(ppd.get(), "EFNotes");
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->ui, kPpdUiText);
  EXPECT_EQ(notes->value.integer, 40);
  EXPECT_EQ(notes->minimum.integer, kPpdTextNumeric | kPpdTextAlpha);
  EXPECT_EQ(notes->text.view(), "Notes for the operator");
  EXPECT_EQ(*notes->code_template, "@PJL COMMENT NOTES1=&");
  EXPECT_TRUE(notes->defchoice.empty());

  PpdOption* pin = PpdFindOption(ppd.get(), "JCLPin");
  ASSERT_TRUE(pin);
  EXPECT_EQ(OptionGroup(*ppd, "JCLPin")->name.view(), "JCL");
  EXPECT_EQ(pin->section, kPpdOrderJcl);
  EXPECT_EQ(pin->value.integer, 4);
  EXPECT_EQ(pin->minimum.integer,
            kPpdTextNumeric | kPpdTextPassword | kPpdTextSecPrint | kPpdTextHidden);
  EXPECT_EQ(*pin->code_template, "@PJL SET PIN=&");  // hex decoded for JCL names
}

TEST_F(EfiSuiteTest, JobNoteFlagsAndLengths) {
  struct {
    const char* value;
    int length;
    int flags;
  } cases[] = {
      {"\"30 Alpha Numeric\"", 30, 0x9},
      {"\"30 Numeric Alpha\"", 30, 0x9},
      {"\"30 Password Numeric\"", 30, 0x3},
      {"\"30 Hidden\"", 30, 0x10},
      {"\"30 TwoCharField\"", 2, 0},
      {"\"600 TwoCharField\"", 2, 0},
      {"\"none\"", 0, 0},
  };
  for (auto& c : cases) {
    auto ppd =
        Parse(Ppd(std::string("*%EFIJobNote *Note/Note: ") + c.value + "\n*%Instruct: \"code\"\n"));
    ASSERT_TRUE(ppd) << c.value;
    PpdOption* note = PpdFindOption(ppd.get(), "Note");
    ASSERT_TRUE(note) << c.value;
    EXPECT_EQ(note->value.integer, c.length) << c.value;
    EXPECT_EQ(note->minimum.integer, c.flags) << c.value;
  }
}

TEST_F(EfiSuiteTest, OverLongJobNoteWarnsAndIsCut) {
  testing::internal::CaptureStderr();
  auto ppd = Parse(Ppd("*%EFIJobNote *Note/Long Note: \"600 Alpha\"\n*%Instruct: \"code\"\n"));
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ppd);
  EXPECT_EQ(PpdFindOption(ppd.get(), "Note")->value.integer, 512);
  EXPECT_EQ(err, "Warning: EFIJobNote 'Long Note' has field too long (600)\n");
}

TEST_F(EfiSuiteTest, EntryLineWithoutJobNote) {
  auto ppd = Parse(Ppd("*%LXEntryUser: \"@PJL USER=&\"\n"));
  ASSERT_TRUE(ppd);
  PpdGroup* group = PpdFindOptionGroup(ppd.get(), "");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->name.view(), "UserInput");
  EXPECT_EQ(group->options[0].ui, kPpdUiText);
  EXPECT_FALSE(PpdFindGroup(ppd.get(), "JCL"));
}

TEST_F(EfiSuiteTest, EfiOptionStaysOpen) {
  // Strict: the range option is still open, so OpenUI fails.
  EXPECT_FALSE(
      Parse(Ppd("*%EFIRange *EFCopies: \"(1;9;1;1)\"\n*OpenUI *X: PickOne\n"), kPpdConformStrict));
  EXPECT_EQ(LastStatus(), kPpdNestedOpenUi);
  // A line repeating its keyword is a choice of it.
  auto ppd = Parse(Ppd("*%EFIRange *EFCopies: \"(1;9;1;1)\"\n*EFCopies Two: \"2\"\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(PpdFindOption(ppd.get(), "EFCopies")->choices.size(), 1u);
}

TEST_F(EfiSuiteTest, JclRangeLeavesTheJclGroupOpen) {
  EXPECT_FALSE(Parse(Ppd("*%EFIRange *JCLCopies: \"(1;9;1;1):<41>\"\n*OpenGroup: Later\n")));
  EXPECT_EQ(LastStatus(), kPpdNestedOpenGroup);
  auto ppd = Parse(
      Ppd("*%EFIRange *JCLCopies: \"(1;9;1;1):<41>\"\n*CloseGroup: JCL\n*OpenGroup: Later\n"));
  ASSERT_TRUE(ppd);
  PpdOption* copies = PpdFindOption(ppd.get(), "JCLCopies");
  EXPECT_EQ(copies->section, kPpdOrderJcl);
  EXPECT_EQ(*copies->code_template, "A");
}

TEST_F(EfiSuiteTest, RangesKeepNumbersTheValueLacks) {
  auto ppd =
      Parse(Ppd("*%EFIRange *R: \"(5;50;1;10)\"\n*CloseUI: *R\n"
                "*%EFIRange *R/Again: \"(6;60)\"\n*CloseUI: *R\n"
                "*%EFIFloatRange *F: \"(0.25;4;0.5;1.5)\"\n"));
  ASSERT_TRUE(ppd);
  PpdOption* r = PpdFindOption(ppd.get(), "R");
  EXPECT_EQ(r->minimum.integer, 6);
  EXPECT_EQ(r->maximum.integer, 60);
  EXPECT_EQ(r->third.integer, 1);
  EXPECT_EQ(r->value.integer, 10);
  EXPECT_EQ(r->text.view(), "Again");
  EXPECT_FALSE(r->code_template);
  PpdOption* f = PpdFindOption(ppd.get(), "F");
  EXPECT_EQ(f->defchoice.view(), "1.500000");
}

TEST_F(EfiSuiteTest, RangeTemplateSetTwiceKeepsTheLast) {
  auto ppd =
      Parse(Ppd("*%EFIRange *R: \"(1;9;1;1):first\"\n*CloseUI: *R\n"
                "*%EFIRange *R: \"(1;9;1;1):second\"\n*CloseUI: *R\n"
                "*LumivexIdentify: \"one\"\n*LumivexIdentify: \"two\"\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(*PpdFindOption(ppd.get(), "R")->code_template, "second");
  EXPECT_EQ(*ppd->identify, "two");
}

TEST_F(EfiSuiteTest, EfiGroupPlacement) {
  auto ppd = Parse(
      Ppd("*%EFIGroup *G Finishing/Finishing Options\n"
          "*OpenGroup: Other\n*CloseGroup: Other\n"  // a new group does not disturb the pending one
          "*OpenUI *Staple: Boolean\n*CloseUI: *Staple\n"
          "*OpenUI *Next: PickOne\n*CloseUI: *Next\n"
          "*OpenGroup: Open\n"
          "*%EFIGroup *G Moved/Moved Group\n"
          "*OpenUI *InMoved: PickOne\n*CloseUI: *InMoved\n"
          "*OpenUI *AlsoMoved: PickOne\n*CloseUI: *AlsoMoved\n"
          "*CloseGroup: Open\n"
          "*%EFIGroup *G NoValue\n"));
  ASSERT_TRUE(ppd) << LastStatus();
  EXPECT_EQ(PpdFindOptionGroup(ppd.get(), "Staple")->name.view(), "Finishing");
  EXPECT_EQ(PpdFindGroup(ppd.get(), "Finishing")->text.view(), "Finishing Options");
  EXPECT_EQ(PpdFindOptionGroup(ppd.get(), "Next")->name.view(), "General");
  EXPECT_EQ(PpdFindOptionGroup(ppd.get(), "InMoved")->name.view(), "Moved");
  // The open group became the EFI group as well.
  EXPECT_EQ(PpdFindOptionGroup(ppd.get(), "AlsoMoved")->name.view(), "Moved");
  EXPECT_FALSE(PpdFindGroup(ppd.get(), "NoValue"));
}

TEST_F(EfiSuiteTest, SuiteKeywordEdgeCases) {
  auto ppd =
      Parse(Ppd("*LumivexNoSeparateJobs: true\n"
                "*LumivexGDIBand Early: \"32\"\n"
                "*PaperDimension Early: \"100 100\"\n"
                "*LumivexGDIBand Early: \"none\"\n"
                "*LumivexTransChoice: 3 a b c\n"
                "*LumivexTransOption: 4 only\n"
                "*LumivexTransOption: x a b\n"
                "*LumivexPriority: high\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->no_separate_jobs, 0);
  EXPECT_EQ(PpdPageSize(ppd.get(), "Early")->gdi_band, 0);  // the band came before the size
  EXPECT_TRUE(ppd->translations.empty());
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "LumivexTransChoice", nullptr));
  EXPECT_EQ(ppd->priority, 0);
}

TEST_F(EfiSuiteTest, EfiRangeTextIsConvertedToUtf8) {
  auto ppd =
      Parse(Ppd("*LanguageEncoding: ISOLatin1\n"
                "*%EFIRange *R/Qualit\xe4t: \"(1;9;1;1)\"\n*CloseUI: *R\n"
                "*%EFIFloatRange *F/D\xfcnn: \"(1;9;1;1)\"\n*CloseUI: *F\n"
                "*%EFIJobNote *N/Bemerkung f\xfcr: \"10\"\n*%Notes2: \"x\"\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(PpdFindOption(ppd.get(), "R")->text.view(), "Qualit\xc3\xa4t");
  EXPECT_EQ(PpdFindOption(ppd.get(), "F")->text.view(), "D\xc3\xbcnn");
  EXPECT_EQ(PpdFindOption(ppd.get(), "N")->text.view(), "Bemerkung f\xc3\xbcr");
}

}  // namespace
