// The PPD parser's dispatch: each keyword rule and what it leaves in the file.
#include <chrono>
#include <string>
#include <utility>

#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::LastLine;
using ppdtest::LastStatus;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class ParserTest : public ppdtest::PpdTest {};

PpdGroup* Group(PpdFile& ppd, std::string_view name) {
  for (PpdGroup& group : ppd.groups) {
    if (group.name.view() == name) return &group;
  }
  return nullptr;
}

PpdOption* OptionIn(PpdGroup* group, std::string_view keyword) {
  if (!group) return nullptr;
  for (PpdOption& option : group->options) {
    if (option.keyword.view() == keyword) return &option;
  }
  return nullptr;
}

int CountAttrs(PpdFile& ppd, const char* name) {
  int count = 0;
  for (auto& attr : ppd.attrs) count += attr->name.view() == name;
  return count;
}

TEST_F(ParserTest, HeaderMustComeFirst) {
  EXPECT_FALSE(Parse("*% comment\n*PPD-Adobe: \"4.3\"\n"));
  EXPECT_EQ(LastStatus(), kPpdMissingPpdAdobe4);
  EXPECT_FALSE(Parse("*PPD-Adobe: \"3.0\"\n"));
  EXPECT_EQ(LastStatus(), kPpdMissingPpdAdobe4);
  EXPECT_FALSE(Parse(""));
  EXPECT_EQ(LastStatus(), kPpdMissingPpdAdobe4);
  auto ppd = Parse("*PPD-Adobe: \"4.1\"\n");
  ASSERT_TRUE(ppd);
  EXPECT_EQ(LastStatus(), 0);
  EXPECT_TRUE(ppd->attrs.empty());  // the header line is no attribute
}

TEST_F(ParserTest, DefaultsOfAFreshFile) {
  auto ppd = Parse(Ppd(""));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->language_level, 2);
  EXPECT_EQ(ppd->colorspace, kPpdCsGray);
  EXPECT_EQ(ppd->landscape, -90);
  EXPECT_EQ(ppd->color_device, 0);
  EXPECT_FALSE(ppd->lang_encoding);
  ASSERT_TRUE(ppd->options);
  EXPECT_TRUE(ppd->marked.empty());
}

TEST_F(ParserTest, HeaderKeywords) {
  auto ppd =
      Parse(Ppd("*LanguageLevel: \"3\"\n"
                "*LanguageVersion: English\n"
                "*Manufacturer: \"ACME\"\n"
                "*ModelName: \"ACME Laser\"\n"
                "*Protocols: BCP\n"
                "*PCFileName: \"ACME.PPD\"\n"
                "*Product: \"(ACME)\"\n"
                "*ShortNickName: \"ACME\"\n"
                "*TTRasterizer: Type42\n"
                "*NickName: \"ACME Laser v1\"\n"
                "*JCLBegin: \"<1B>%-12345X\"\n"
                "*JCLToPSInterpreter: \"@PJL ENTER LANGUAGE=POSTSCRIPT<0A>\"\n"
                "*JCLEnd: \"<1B>E\"\n"
                "*ColorDevice: True\n"
                "*AccurateScreensSupport: True\n"
                "*ContoneOnly: true\n"
                "*cupsFlipDuplex: True\n"
                "*cupsManualCopies: False\n"
                "*cupsModelNumber: 17\n"
                "*Throughput: \"12\"\n"
                "*LandscapeOrientation: Plus90\n"
                "*JobPatchFile 1: \"part1 \"\n"
                "*JobPatchFile 2: \"part2\"\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->language_level, 3);
  EXPECT_EQ(*ppd->lang_version, "English");
  EXPECT_EQ(*ppd->manufacturer, "ACME");
  EXPECT_EQ(*ppd->modelname, "ACME Laser");
  EXPECT_EQ(*ppd->protocols, "BCP");
  EXPECT_EQ(*ppd->pcfilename, "ACME.PPD");
  EXPECT_EQ(*ppd->product, "(ACME)");
  EXPECT_EQ(*ppd->shortnickname, "ACME");
  EXPECT_EQ(*ppd->ttrasterizer, "Type42");
  EXPECT_EQ(*ppd->nickname, "ACME Laser v1");
  EXPECT_EQ(*ppd->jcl_begin, "\x1b%-12345X");
  EXPECT_EQ(*ppd->jcl_ps, "@PJL ENTER LANGUAGE=POSTSCRIPT\n");
  EXPECT_EQ(*ppd->jcl_end,
            "\x1b"
            "E");
  EXPECT_EQ(ppd->color_device, 1);
  EXPECT_EQ(ppd->accurate_screens, 1);
  EXPECT_EQ(ppd->contone_only, 0);  // exactly "True" only
  EXPECT_EQ(ppd->flip_duplex, 1);
  EXPECT_EQ(ppd->manual_copies, 0);
  EXPECT_EQ(ppd->model_number, 17);
  EXPECT_EQ(ppd->throughput, 12);
  EXPECT_EQ(ppd->landscape, 90);
  EXPECT_EQ(*ppd->patches, "part1 part2");
  // All of them stay attributes too; the JCL ones undecoded.
  PpdAttribute* jcl = PpdFindAttr(ppd.get(), "JCLBegin", nullptr);
  ASSERT_TRUE(jcl);
  EXPECT_EQ(*jcl->value, "<1B>%-12345X");
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "Throughput", nullptr));
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "ModelName", nullptr));
  EXPECT_EQ(CountAttrs(*ppd, "JobPatchFile"), 2);
}

TEST_F(ParserTest, FieldSetTwiceKeepsTheLastValue) {
  auto ppd =
      Parse(Ppd("*NickName: \"first\"\n*NickName: \"second\"\n"
                "*JCLBegin: \"a\"\n*JCLBegin: \"b\"\n"
                "*ModelName: \"m1\"\n*ModelName: \"m2\"\n"
                "*LanguageEncoding: ISOLatin1\n*LanguageEncoding: ISOLatin2\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(*ppd->nickname, "second");
  EXPECT_EQ(*ppd->jcl_begin, "b");
  EXPECT_EQ(*ppd->modelname, "m2");
  EXPECT_EQ(*ppd->lang_encoding, "UTF-8");
}

TEST_F(ParserTest, LandscapeOtherValuesChangeNothing) {
  auto ppd = Parse(Ppd("*LandscapeOrientation: Plus90\n*LandscapeOrientation: Any\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->landscape, 90);
}

TEST_F(ParserTest, FiltersFontsProfilesAndMargins) {
  auto ppd =
      Parse(Ppd("*cupsFilter: \"application/vnd.cups-raster 100 rastertoacme\"\n"
                "*Font Courier: Standard \"(002.004S)\" Standard ROM\n"
                "*cupsColorProfile 600dpi/Plain Paper: \"1.5 2.25 1 0 0 0 1 0 0 0 0.5\"\n"
                "*HWMargins: 18 36.5 18 36\n"));
  ASSERT_TRUE(ppd);
  ASSERT_EQ(ppd->filters.size(), 1u);
  EXPECT_EQ(ppd->filters[0], "application/vnd.cups-raster 100 rastertoacme");
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "cupsFilter", nullptr));
  ASSERT_EQ(ppd->fonts.size(), 1u);
  EXPECT_EQ(ppd->fonts[0], "Courier");
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "Font", "Courier"));
  ASSERT_EQ(ppd->profiles.size(), 1u);
  const PpdProfile& profile = ppd->profiles[0];
  EXPECT_EQ(profile.resolution.view(), "600dpi");
  EXPECT_EQ(profile.media_type.view(), "Plain Paper");
  EXPECT_FLOAT_EQ(profile.density, 1.5f);
  EXPECT_FLOAT_EQ(profile.gamma, 2.25f);
  EXPECT_FLOAT_EQ(profile.matrix[0][0], 1.0f);
  EXPECT_FLOAT_EQ(profile.matrix[1][1], 1.0f);
  EXPECT_FLOAT_EQ(profile.matrix[2][2], 0.5f);
  EXPECT_FLOAT_EQ(ppd->custom_margins[0], 18.0f);
  EXPECT_FLOAT_EQ(ppd->custom_margins[1], 36.5f);
  EXPECT_FLOAT_EQ(ppd->custom_margins[2], 18.0f);
  EXPECT_FLOAT_EQ(ppd->custom_margins[3], 36.0f);
}

TEST_F(ParserTest, Emulations) {
  auto ppd =
      Parse(Ppd("*Emulators: \"hpgl pcl \"\n"
                "*StartEmulator_pcl: \"<1B>E\"\n"
                "*StopEmulator_pcl: \"stop\"\n"
                "*StartEmulator_none: \"<41>\"\n"));
  ASSERT_TRUE(ppd);
  ASSERT_EQ(ppd->emulations.size(), 3u);  // the trailing blank makes one more
  EXPECT_EQ(ppd->emulations[0].name.view(), "hpgl");
  EXPECT_EQ(ppd->emulations[1].name.view(), "pcl");
  EXPECT_EQ(ppd->emulations[2].name.view(), "");
  EXPECT_EQ(*ppd->emulations[1].start,
            "\x1b"
            "E");
  EXPECT_EQ(*ppd->emulations[1].stop, "stop");
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "StartEmulator_pcl", nullptr));
  // Not taken: the decoded value becomes the attribute.
  PpdAttribute* attr = PpdFindAttr(ppd.get(), "StartEmulator_none", nullptr);
  ASSERT_TRUE(attr);
  EXPECT_EQ(*attr->value, "A");
}

TEST_F(ParserTest, OpenUiOptionsAndChoices) {
  auto ppd =
      Parse(Ppd("*OpenGroup: Basic/Basic Settings\n"
                "*OpenUI *Duplex/Two-sided: PickOne\n"
                "*DefaultDuplex: None\n"
                "*OrderDependency: 50 AnySetup *Duplex\n"
                "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
                "*Duplex DuplexNoTumble: \"<</Duplex true>>setpagedevice\"\n"
                "*CloseUI: *Duplex\n"
                "*OpenUI *Stapler: Boolean\n"
                "*Stapler True: \"\"\n"
                "*Stapler False: \"\"\n"
                "*CloseUI: *Stapler\n"
                "*OpenUI *Bins: PickMany\n*CloseUI: *Bins\n"
                "*OpenUI *Resolution: PickOne\n*CloseUI: *Resolution\n"
                "*CloseGroup: Basic\n"
                "*OpenUI *Loose: Whatever\n"
                "*CloseUI: *Loose\n"));
  ASSERT_TRUE(ppd);
  PpdGroup* basic = Group(*ppd, "Basic");
  ASSERT_TRUE(basic);
  EXPECT_EQ(basic->text.view(), "Basic Settings");
  PpdOption* duplex = OptionIn(basic, "Duplex");
  ASSERT_TRUE(duplex);
  EXPECT_EQ(duplex->ui, kPpdUiPickOne);
  EXPECT_EQ(duplex->text.view(), "Two-sided");
  EXPECT_EQ(duplex->defchoice.view(), "None");
  EXPECT_FLOAT_EQ(duplex->order, 50.0f);
  EXPECT_EQ(duplex->section, kPpdOrderAny);
  ASSERT_EQ(duplex->choices.size(), 2u);
  EXPECT_EQ(duplex->choices[0].choice.view(), "None");
  EXPECT_EQ(duplex->choices[0].text.view(), "Off");
  EXPECT_EQ(*duplex->choices[0].code, "<</Duplex false>>setpagedevice");
  EXPECT_EQ(duplex->choices[1].text.view(), "DuplexNoTumble");
  EXPECT_EQ(duplex->choices[1].option, duplex);
  PpdOption* stapler = OptionIn(basic, "Stapler");
  ASSERT_TRUE(stapler);
  EXPECT_EQ(stapler->ui, kPpdUiBoolean);
  EXPECT_EQ(stapler->choices[0].text.view(), "Yes");
  EXPECT_EQ(stapler->choices[1].text.view(), "No");
  EXPECT_EQ(OptionIn(basic, "Bins")->ui, kPpdUiPickMany);
  EXPECT_EQ(OptionIn(basic, "Resolution")->text.view(), "Resolution");
  // Outside any group: into "General"; an unknown kind is pick-one when relaxed.
  PpdOption* loose = OptionIn(Group(*ppd, "General"), "Loose");
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->ui, kPpdUiPickOne);
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "OpenUI", nullptr));
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "OrderDependency", nullptr));
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "DefaultDuplex", nullptr));
}

TEST_F(ParserTest, DefaultDisplayTextsOfWellKnownOptions) {
  auto ppd =
      Parse(Ppd("*OpenUI *PageSize: PickOne\n*CloseUI: *PageSize\n"
                "*OpenUI *MediaType: PickOne\n*CloseUI: *MediaType\n"
                "*OpenUI *InputSlot: PickOne\n*CloseUI: *InputSlot\n"
                "*OpenUI *ColorModel: PickOne\n*CloseUI: *ColorModel\n"
                "*OpenUIEFI *Other: PickOne\n*CloseUI: *Other\n"));
  ASSERT_TRUE(ppd);
  PpdGroup* general = Group(*ppd, "General");
  EXPECT_EQ(OptionIn(general, "PageSize")->text.view(), "Media Size");
  EXPECT_EQ(OptionIn(general, "MediaType")->text.view(), "Media Type");
  EXPECT_EQ(OptionIn(general, "InputSlot")->text.view(), "Media Source");
  EXPECT_EQ(OptionIn(general, "ColorModel")->text.view(), "Output Mode");
  EXPECT_EQ(OptionIn(general, "Other")->text.view(), "Other");
}

TEST_F(ParserTest, DefaultBeforeOpenUiIsTakenFromTheAttribute) {
  auto ppd =
      Parse(Ppd("*DefaultMediaType: Glossy\n"
                "*OpenUI *MediaType: PickOne\n*MediaType Glossy: \"\"\n*CloseUI: *MediaType\n"
                "*DefaultPageSize: A4/A4 paper\n"
                "*DefaultColorSpace: CMYK\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(PpdFindOption(ppd.get(), "MediaType")->defchoice.view(), "Glossy");
  EXPECT_EQ(ppd->colorspace, kPpdCsCmyk);
  PpdAttribute* page = PpdFindAttr(ppd.get(), "DefaultPageSize", nullptr);
  ASSERT_TRUE(page);
  EXPECT_EQ(*page->value, "A4");  // cut at "/"
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "DefaultColorSpace", nullptr));
}

TEST_F(ParserTest, DefaultAfterCloseUiFindsOptionWithoutRegardToCase) {
  auto ppd = Parse(
      Ppd("*OpenUI *Duplex: PickOne\n*Duplex None: \"\"\n*Duplex Long: \"\"\n*CloseUI: *Duplex\n"
          "*Defaultduplex: Long/Long edge\n"
          "*DefaultNoSuchOption: x\n"
          "*DefaultEmpty\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(PpdFindOption(ppd.get(), "Duplex")->defchoice.view(), "Long");
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "DefaultNoSuchOption", nullptr));
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "DefaultEmpty", nullptr));
}

TEST_F(ParserTest, ColorSpaceValues) {
  struct {
    const char* value;
    int space;
  } cases[] = {{"CMY", kPpdCsCmy}, {"CMYK", kPpdCsCmyk}, {"RGB", kPpdCsRgb},  {"RGBK", kPpdCsRgbk},
               {"N", kPpdCsN},     {"Gray", kPpdCsGray}, {"cmyk", kPpdCsGray}};
  for (auto& c : cases) {
    auto ppd = Parse(Ppd(std::string("*DefaultColorSpace: ") + c.value + "\n"));
    ASSERT_TRUE(ppd);
    EXPECT_EQ(ppd->colorspace, c.space) << c.value;
  }
}

TEST_F(ParserTest, JclOpenUiGoesToJclGroupAndLeavesNoGroupOpen) {
  auto ppd =
      Parse(Ppd("*OpenGroup: Outer\n"
                "*JCLOpenUI *JCLEconomode/Economy: Boolean\n"
                "*DefaultJCLEconomode: False\n"
                "*JCLEconomode True: \"@PJL SET ECONOMODE=ON<0A>\"\n"
                "*JCLCloseUI: *JCLEconomode\n"
                "*OpenUI *After: PickOne\n*CloseUI: *After\n"
                "*OpenGroup: Second\n*CloseGroup: Second\n"));
  ASSERT_TRUE(ppd) << LastStatus();
  PpdOption* jcl = OptionIn(Group(*ppd, "JCL"), "JCLEconomode");
  ASSERT_TRUE(jcl);
  EXPECT_EQ(jcl->section, kPpdOrderJcl);
  EXPECT_EQ(jcl->defchoice.view(), "False");
  EXPECT_EQ(jcl->text.view(), "Economy");
  EXPECT_EQ(*jcl->choices[0].code, "@PJL SET ECONOMODE=ON\n");  // decoded in the JCL section
  EXPECT_TRUE(OptionIn(Group(*ppd, "General"), "After"));
  EXPECT_TRUE(Group(*ppd, "Second"));
}

TEST_F(ParserTest, PageSizeLinesOutsideOpenUi) {
  auto ppd =
      Parse(Ppd("*DefaultPageSize: Letter\n"
                "*PageSize Letter/US Letter: \"letter\"\n"
                "*PageSize A4: \"a4\"\n"
                "*PageRegion A4: \"a4r\"\n"
                "*Letter Extra: \"not a choice\"\n"));
  ASSERT_TRUE(ppd);
  PpdGroup* general = Group(*ppd, "General");
  PpdOption* page = OptionIn(general, "PageSize");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->ui, kPpdUiBoolean);
  EXPECT_FLOAT_EQ(page->order, 10.0f);
  EXPECT_EQ(page->defchoice.view(), "Letter");
  EXPECT_EQ(page->text.view(), "Media Size");
  ASSERT_EQ(page->choices.size(), 2u);
  EXPECT_EQ(page->choices[0].text.view(), "US Letter");
  PpdOption* region = OptionIn(general, "PageRegion");
  ASSERT_TRUE(region);
  EXPECT_EQ(region->text.view(), "PageRegion");
  ASSERT_EQ(ppd->sizes.size(), 2u);  // PageSize choices make sizes, PageRegion ones do not
  EXPECT_EQ(ppd->sizes[0].name.view(), "Letter");
  EXPECT_EQ(ppd->sizes[1].name.view(), "A4");
  // The option closed again after each line: the last line is an attribute.
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "Letter", "Extra"));
}

TEST_F(ParserTest, PageSizeOutsideOpenUiGoesToTheOpenGroup) {
  auto ppd = Parse(Ppd("*OpenGroup: Paper\n*PageSize A5: \"a5\"\n*CloseGroup: Paper\n"));
  ASSERT_TRUE(ppd);
  EXPECT_TRUE(OptionIn(Group(*ppd, "Paper"), "PageSize"));
  EXPECT_FALSE(Group(*ppd, "General"));
}

TEST_F(ParserTest, PaperDimensionAndImageableArea) {
  auto ppd =
      Parse(Ppd("*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
                "*PaperDimension Letter/US Letter: \"612 792\"\n"
                "*PaperDimension A4: \"595.28 841.89\"\n"));
  ASSERT_TRUE(ppd);
  ASSERT_EQ(ppd->sizes.size(), 2u);
  const PpdSize& letter = ppd->sizes[0];
  EXPECT_FLOAT_EQ(letter.width, 612.0f);
  EXPECT_FLOAT_EQ(letter.length, 792.0f);
  EXPECT_FLOAT_EQ(letter.left, 18.0f);
  EXPECT_FLOAT_EQ(letter.bottom, 36.0f);
  EXPECT_FLOAT_EQ(letter.right, 594.0f);
  EXPECT_FLOAT_EQ(letter.top, 756.0f);
  EXPECT_FLOAT_EQ(ppd->sizes[1].width, 595.28f);
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "PaperDimension", nullptr));
}

TEST_F(ParserTest, OrderDependency) {
  auto ppd =
      Parse(Ppd("*OpenUI *A: PickOne\n*OrderDependency: 5 ExitServer *A\n*CloseUI: *A\n"
                "*OpenUI *B: PickOne\n*OrderDependency: 6.5 Prolog *B\n*CloseUI: *B\n"
                "*OpenUI *C: PickOne\n*OrderDependency: 7 DocumentSetup *C\n*CloseUI: *C\n"
                "*OpenUI *D: PickOne\n*OrderDependency: 8 PageSetup *D\n*CloseUI: *D\n"
                "*OpenUI *E: PickOne\n*OrderDependency: 9 JCLSetup *E\n*CloseUI: *E\n"
                "*OpenUI *F: PickOne\n*OrderDependency: 10 AnySetup *F\n*CloseUI: *F\n"
                "*NonUIOrderDependency: 99 PageSetup *A\n"));
  ASSERT_TRUE(ppd);
  struct {
    const char* option;
    float order;
    int section;
  } cases[] = {{"A", 5, kPpdOrderExit}, {"B", 6.5f, kPpdOrderProlog}, {"C", 7, kPpdOrderDocument},
               {"D", 8, kPpdOrderPage}, {"E", 9, kPpdOrderJcl},       {"F", 10, kPpdOrderAny}};
  for (auto& c : cases) {
    PpdOption* option = PpdFindOption(ppd.get(), c.option);
    ASSERT_TRUE(option) << c.option;
    EXPECT_FLOAT_EQ(option->order, c.order) << c.option;
    EXPECT_EQ(option->section, c.section) << c.option;
  }
}

TEST_F(ParserTest, OrderOutsideOpenUiOnlyReachesGroupsWithoutDisplayText) {
  auto ppd =
      Parse(Ppd("*OpenGroup: NoText/\n*OpenUI *X: PickOne\n*CloseUI: *X\n*CloseGroup: NoText\n"
                "*OpenUI *Y: PickOne\n*CloseUI: *Y\n"
                "*NonUIOrderDependency: 42 PageSetup *X\n"
                "*NonUIOrderDependency: 43 PageSetup *Y\n"));
  ASSERT_TRUE(ppd);
  EXPECT_FLOAT_EQ(PpdFindOption(ppd.get(), "X")->order, 42.0f);
  EXPECT_FLOAT_EQ(PpdFindOption(ppd.get(), "Y")->order, 0.0f);
}

TEST_F(ParserTest, OpenGroupNameAndText) {
  auto ppd =
      Parse(Ppd("*OpenGroup: Plain\n*CloseGroup: Plain\n"
                "*OpenGroup: Hex/Text <41>\n*CloseGroup: Hex\n"
                "*OpenGroup: Plain\n*CloseGroup: Plain\n"));
  ASSERT_TRUE(ppd);
  ASSERT_EQ(ppd->groups.size(), 2u);
  EXPECT_EQ(ppd->groups[0].text.view(), "Plain");
  EXPECT_EQ(ppd->groups[1].name.view(), "Hex");
  EXPECT_EQ(ppd->groups[1].text.view(), "Text A");
}

TEST_F(ParserTest, OpenGroupHexSequences) {
  const struct {
    const char* value;
    const char* name;
    const char* text;
  } cases[] = {
      {"Hex<41>", "HexA", "HexA"},  // one value is name and text, decoded for both
      {"<4142>C", "ABC", "ABC"},
      {"Hex<41>/T<42>", "Hex<41>", "TB"},  // the name before "/" is taken as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto ppd = Parse(Ppd(std::string("*OpenGroup: ") + c.value + "\n*CloseGroup: x\n"));
    ASSERT_TRUE(ppd);
    ASSERT_EQ(ppd->groups.size(), 1u);
    EXPECT_EQ(ppd->groups[0].name.view(), c.name);
    EXPECT_EQ(ppd->groups[0].text.view(), c.text);
  }
}

TEST_F(ParserTest, Constraints) {
  auto ppd =
      Parse(Ppd("*UIConstraints: *Duplex *MediaType Transparency\n"
                "*UIConstraints: *MediaType Transparency *Duplex\n"
                "*UIConstraints: *InputSlot Manual *Duplex DuplexTumble\n"
                "*NonUIConstraints: *A *B\n"
                "*UIConstraints: *C *D E\n"));  // relaxed: the third word loses nothing
  ASSERT_TRUE(ppd);
  std::vector<std::array<std::string, 4>> got;
  for (const PpdConstraint& c : ppd->constraints) {
    got.push_back({c.option1.str(), c.choice1.str(), c.option2.str(), c.choice2.str()});
  }
  // Sorted byte for byte by all four parts.
  std::vector<std::array<std::string, 4>> want = {
      {"A", "", "B", ""},
      {"C", "", "D", "E"},
      {"Duplex", "", "MediaType", "Transparency"},
      {"InputSlot", "Manual", "Duplex", "DuplexTumble"},
      {"MediaType", "Transparency", "Duplex", ""},
  };
  EXPECT_EQ(got, want);
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "UIConstraints", nullptr));
}

// A file's size only hints at how many constraints it may hold: a sparse
// terabyte parses as a sparse megabyte with the same start does.
TEST_F(ParserTest, HugeSparseFileParsesLikeASmallOne) {
  auto parse_sized = [](off_t size) {
    int fd = ppdtest::MemoryFd(Ppd("*UIConstraints: *A *B\n"));
    EXPECT_EQ(ftruncate(fd, size), 0);
    PpdSetConformance(kPpdConformRelaxed);
    EXPECT_FALSE(PpdOpenFd(fd));
    return std::pair(LastStatus(), LastLine());
  };
  const auto small = parse_sized(off_t{1} << 20);
  EXPECT_NE(small.first, kPpdAllocError);
  EXPECT_EQ(parse_sized(off_t{1} << 40), small);
}

TEST_F(ParserTest, CustomPageSizeConstraintIsMirroredForPageRegion) {
  auto ppd =
      Parse(Ppd("*UIConstraints: *CustomPageSize True *InputSlot Envelope\n"
                "*UIConstraints: *ManualFeed True *CustomPageSize True\n"));
  ASSERT_TRUE(ppd);
  std::vector<std::array<std::string, 4>> got;
  for (const PpdConstraint& c : ppd->constraints) {
    got.push_back({c.option1.str(), c.choice1.str(), c.option2.str(), c.choice2.str()});
  }
  std::vector<std::array<std::string, 4>> want = {
      {"ManualFeed", "True", "PageRegion", "Custom"},
      {"ManualFeed", "True", "PageSize", "Custom"},
      {"PageRegion", "Custom", "InputSlot", "Envelope"},
      {"PageSize", "Custom", "InputSlot", "Envelope"},
  };
  EXPECT_EQ(got, want);
}

TEST_F(ParserTest, ConstraintRulesByConformance) {
  struct Case {
    const char* value;
    int conformance;
    bool ok;
  } cases[] = {
      {"*A", 0, false},  // a single word follows the rule: status 12
      {"*A", 1, false},         {"", 0, false},           {"*A *B", 1, true},
      {"A *B", 1, false},       {"A *B", 0, true},        {"*A B", 1, false},
      {"*A * ", 1, false},      {"*A *B *C", 1, false},   {"*A b C", 1, false},
      {"*A b *C", 1, true},     {"*A *b c *d", 1, false}, {"*A b C d", 1, false},
      {"*A b *C *d", 1, false}, {"*A b *C d", 1, true},
  };
  for (const Case& c : cases) {
    ppdtest::PpdTest::SetUp();
    auto ppd = Parse(Ppd(std::string("*UIConstraints: ") + c.value + "\n"), c.conformance);
    EXPECT_EQ(ppd != nullptr, c.ok) << c.value << " conformance " << c.conformance;
    if (!c.ok) {
      EXPECT_EQ(LastStatus(), kPpdBadUiConstraints) << c.value;
      EXPECT_EQ(LastLine(), 2) << c.value;
    }
  }
}

TEST_F(ParserTest, ChoiceRuleNeedsTheOpenOptionsKeyword) {
  auto ppd =
      Parse(Ppd("*OpenUI *Color: PickOne\n"
                "*Color Gray: \"g\"\n"
                "*Other Thing: \"attr\"\n"
                "*color RGB: \"case matters\"\n"
                "*CloseUI: *Color\n"
                "*Color Late: \"after close\"\n"));
  ASSERT_TRUE(ppd);
  PpdOption* color = PpdFindOption(ppd.get(), "Color");
  ASSERT_EQ(color->choices.size(), 1u);
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "Other", "Thing"));
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "color", "RGB"));
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "Color", "Late"));
}

TEST_F(ParserTest, CustomOptionsAndParameters) {
  auto ppd =
      Parse(Ppd("*OpenUI *PageSize: PickOne\n*PageSize Letter: \"l\"\n*CloseUI: *PageSize\n"
                "*OpenGroup: Open\n"
                "*CustomPageSize True: \"pop pop setpagedevice\"\n"
                "*ParamCustomPageSize Width: 1 points 72 1440\n"
                "*ParamCustomPageSize Height/Page Height: 2 points 72.5 2880\n"
                "*ParamCustomPageSize Orientation: 5 int 0 3\n"
                "*CustomGamma True/Own Gamma: \"gamma\"\n"
                "*ParamCustomGamma Value: 1 real 0.5 4\n"
                "*ParamCustomGamma Pin: 2 passcode 4 8\n"
                "*CustomOff False: \"ignored\"\n"
                "*CloseGroup: Open\n"));
  ASSERT_TRUE(ppd) << LastStatus() << " line " << LastLine();
  EXPECT_EQ(ppd->variable_sizes, 1);
  ASSERT_EQ(ppd->sizes.size(), 2u);
  EXPECT_EQ(ppd->sizes[1].name.view(), "Custom");
  PpdOption* page = PpdFindOption(ppd.get(), "PageSize");
  ASSERT_EQ(page->choices.size(), 2u);
  EXPECT_EQ(page->choices[1].choice.view(), "Custom");
  EXPECT_EQ(page->choices[1].text.view(), "Custom");
  EXPECT_EQ(*page->choices[1].code, "pop pop setpagedevice");
  PpdOption* region = PpdFindOption(ppd.get(), "PageRegion");
  ASSERT_TRUE(region);
  ASSERT_EQ(region->choices.size(), 1u);
  EXPECT_EQ(region->choices[0].choice.view(), "Custom");
  EXPECT_FALSE(region->choices[0].code);
  EXPECT_FLOAT_EQ(ppd->custom_min[0], 72.0f);
  EXPECT_FLOAT_EQ(ppd->custom_max[0], 1440.0f);
  EXPECT_FLOAT_EQ(ppd->custom_min[1], 72.5f);
  EXPECT_FLOAT_EQ(ppd->custom_max[1], 2880.0f);

  PpdCustomOption* custom = PpdFindCustomOption(ppd.get(), "PageSize");
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->option, page);
  PpdCustomParam* width = PpdFindCustomParam(custom, "width");
  ASSERT_TRUE(width);
  EXPECT_EQ(width->text.view(), "Width");  // the name when no text is given
  EXPECT_EQ(width->type, kPpdCustomPoints);
  EXPECT_EQ(PpdFindCustomParam(custom, "Height")->text.view(), "Page Height");
  PpdCustomParam* orientation = PpdFindCustomParam(custom, "Orientation");
  EXPECT_EQ(orientation->type, kPpdCustomInt);
  EXPECT_EQ(orientation->order, 5);
  EXPECT_EQ(orientation->maximum.integer, 3);

  // A custom option without a PageSize goes into "General".
  PpdOption* gamma = OptionIn(Group(*ppd, "General"), "Gamma");
  ASSERT_TRUE(gamma);
  EXPECT_EQ(gamma->choices[0].text.view(), "Own Gamma");
  PpdCustomOption* custom_gamma = PpdFindCustomOption(ppd.get(), "Gamma");
  EXPECT_EQ(custom_gamma->option, gamma);
  EXPECT_FLOAT_EQ(PpdFindCustomParam(custom_gamma, "Value")->maximum.real, 4.0f);
  EXPECT_EQ(PpdFindCustomParam(custom_gamma, "Pin")->maximum.integer, 8);
  EXPECT_FALSE(PpdFindCustomOption(ppd.get(), "Off"));
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "CustomPageSize", nullptr));
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "ParamCustomPageSize", "Width"));
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "CustomOff", "False"));
}

TEST_F(ParserTest, IntegerPageSizeLimitsAreConvertedAsNumbers) {
  // Limits stored as integers must arrive as the same numbers of points,
  // not as the integers' bits read as floats.
  auto ppd =
      Parse(Ppd("*ParamCustomPageSize Width: 1 int 100 2000\n"
                "*ParamCustomPageSize Height: 2 int 150 3000\n"));
  ASSERT_TRUE(ppd);
  EXPECT_FLOAT_EQ(ppd->custom_min[0], 100.0f);
  EXPECT_FLOAT_EQ(ppd->custom_max[0], 2000.0f);
  EXPECT_FLOAT_EQ(ppd->custom_min[1], 150.0f);
  EXPECT_FLOAT_EQ(ppd->custom_max[1], 3000.0f);
}

TEST_F(ParserTest, CustomChoiceTextIsConvertedToUtf8) {
  auto ppd =
      Parse(Ppd("*LanguageEncoding: ISOLatin1\n"
                "*OpenUI *PageSize: PickOne\n*CloseUI: *PageSize\n"
                "*CustomPageSize True/Benutzerdefiniert \xe9: \"x\"\n"));
  ASSERT_TRUE(ppd);
  PpdOption* page = PpdFindOption(ppd.get(), "PageSize");
  EXPECT_EQ(page->choices[0].text.view(), "Benutzerdefiniert \xc3\xa9");
  EXPECT_EQ(PpdFindOption(ppd.get(), "PageRegion")->choices[0].text.view(),
            "Benutzerdefiniert \xc3\xa9");
}

TEST_F(ParserTest, DisplayTextsConvertFromTheFilesEncoding) {
  auto ppd =
      Parse(Ppd("*OpenUI *Before/Caf\xe9: PickOne\n*CloseUI: *Before\n"
                "*LanguageEncoding: ISOLatin2\n"
                "*OpenGroup: G/Gr\xfcp\n"
                "*OpenUI *Opt/\xa3\xb3: PickOne\n"
                "*Opt C/\xa9: \"\"\n"
                "*CloseUI: *Opt\n*CloseGroup: G\n"
                "*NickName: \"\xbe\"\n"
                "*Attr Spec/\xa3: x\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(*ppd->lang_encoding, "UTF-8");
  EXPECT_EQ(PpdFindOption(ppd.get(), "Before")->text.view(),
            "Caf\xc3\xa9");  // ISO-8859-1 by default
  EXPECT_EQ(ppd->groups[1].text.view(), "Gr\xc3\xbcp");
  PpdOption* option = PpdFindOption(ppd.get(), "Opt");
  EXPECT_EQ(option->text.view(), "\xc5\x81\xc5\x82");     // Ł ł
  EXPECT_EQ(option->choices[0].text.view(), "\xc5\xa0");  // Š
  EXPECT_EQ(*ppd->nickname, "\xc5\xbe");                  // ž
  EXPECT_EQ(PpdFindAttr(ppd.get(), "Attr", "Spec")->text.view(), "\xc5\x81");
}

TEST_F(ParserTest, Utf8FilesAreCopiedAndCutOnCharacterBoundaries) {
  std::string long_text;
  for (int i = 0; i < 30; ++i) long_text += "\xe2\x82\xac";  // 90 bytes of "€"
  auto ppd =
      Parse(Ppd("*LanguageEncoding: UTF-8\n"
                "*OpenUI *Euro/" +
                long_text +
                ": PickOne\n*CloseUI: *Euro\n"
                "*OpenGroup: G/" +
                long_text + "\n*CloseGroup: G\n"));
  ASSERT_TRUE(ppd);
  std::string_view text = PpdFindOption(ppd.get(), "Euro")->text.view();
  EXPECT_EQ(text.size(), 78u);  // 26 whole characters fit in 80 bytes
  EXPECT_EQ(text, long_text.substr(0, 78));
  EXPECT_EQ(ppd->groups[1].text.size(), 39u);  // 13 characters in 39 bytes
}

TEST_F(ParserTest, AttributeRule) {
  auto ppd =
      Parse(Ppd("*cupsIPPFinishings 4/staple: \"*StapleLocation SinglePortrait\"\n"
                "*APPrinterIconPath: \"/x.icns\"\n"
                "*OpenSubGroup\n*CloseSubGroup\n"));
  ASSERT_TRUE(ppd);
  PpdAttribute* attr = PpdFindAttr(ppd.get(), "cupsIPPFinishings", "4");
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr->text.view(), "staple");
  EXPECT_EQ(*attr->value, "*StapleLocation SinglePortrait");
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "APPrinterIconPath", ""));
  EXPECT_EQ(ppd->attrs.size(), 2u);
}

TEST_F(ParserTest, OptionIndexAndBackReferencesAfterParsing) {
  auto ppd = Parse(Ppd(
      "*OpenGroup: One\n*OpenUI *Zeta: PickOne\n*Zeta A: \"\"\n*CloseUI: *Zeta\n*CloseGroup: One\n"
      "*OpenGroup: Two\n*OpenUI *alpha: PickOne\n*alpha B: \"\"\n*CloseUI: *alpha\n"
      "*OpenUI *Alpha: PickOne\n*CloseUI: *Alpha\n*CloseGroup: Two\n"));
  ASSERT_TRUE(ppd);
  ASSERT_TRUE(ppd->options);
  std::vector<std::string> order;
  for (PpdOption* option = PpdFirstOption(ppd.get()); option; option = PpdNextOption(ppd.get())) {
    order.push_back(option->keyword.str());
  }
  // Case-insensitive order; equal keys stay in group order.
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Alpha", "Zeta"}));
  EXPECT_EQ(PpdFindOption(ppd.get(), "ALPHA")->keyword.view(), "alpha");
  EXPECT_EQ(PpdFindOption(ppd.get(), "zeta")->choices[0].option, PpdFindOption(ppd.get(), "Zeta"));
  EXPECT_FALSE(PpdFindOption(ppd.get(), "Missing"));
}

// A parse with a time limit stops at it, as an error: a file from elsewhere
// does not hold its reader past the time it has.
TEST_F(ParserTest, AParseWithATimeLimitStopsAtIt) {
  std::string text = "*PPD-Adobe: \"4.3\"\n";
  while (text.size() < 256 * 1024) text += "*Filler: \"" + std::string(40, 'x') + "\"\n";
  lumivex::Fd fd(ppdtest::MemoryFd(text));
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  const auto now = std::chrono::steady_clock::now();
  EXPECT_TRUE(PpdOpenFileUntil(path.c_str(), now + std::chrono::minutes(1)));
  EXPECT_FALSE(PpdOpenFileUntil(path.c_str(), now));
  EXPECT_EQ(LastStatus(), kPpdFileOpenError);
}

}  // namespace
