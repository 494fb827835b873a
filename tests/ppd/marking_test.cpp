// Marking choices and values in a PPD: the couplings between related options,
// custom values in both forms, the integer, real and text options, defaults,
// and a failed marking that tells itself apart from success.
#include <cups/cups.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "harness/german_locale.h"
#include "harness/run.h"
#include "marking_fixture.h"
#include "ppd/attributes.h"
#include "ppd/job_marking.h"
#include "ppd/marking_collection.h"
#include "ppd/text_compare.h"
#include "runtime/handles.h"

using namespace lumivex;
using marking_test::Flagged;
using marking_test::Marked;
using marking_test::MarkedSizes;
using marking_test::OpenMarkingPpd;

namespace {

class MarkingTest : public marking_test::PpdTest {
 protected:
  void SetUp() override {
    marking_test::PpdTest::SetUp();
    ppd_ = OpenMarkingPpd();
    ASSERT_TRUE(ppd_);
  }
  PpdFile* ppd() { return ppd_.get(); }
  PpdCustomParam* Param(const char* option, const char* name) {
    return PpdFindCustomParam(PpdFindCustomOption(ppd(), option), name);
  }
  PpdFilePtr ppd_;
};

TEST_F(MarkingTest, DefaultsMarkOneChoicePerOptionAndSkipPageRegion) {
  PpdMarkDefaults(ppd());
  EXPECT_EQ(Marked(ppd(), "PageSize"), "Letter");
  EXPECT_EQ(MarkedSizes(ppd()), "Letter");
  EXPECT_EQ(Marked(ppd(), "PageRegion"), "-");
  // The default of AP_D_InputSlot comes after InputSlot and unmarks it.
  EXPECT_EQ(Marked(ppd(), "InputSlot"), "-");
  EXPECT_EQ(Marked(ppd(), "AP_D_InputSlot"), "Auto");
  EXPECT_EQ(Marked(ppd(), "ManualFeed"), "False");
  EXPECT_EQ(Marked(ppd(), "Resolution"), "300dpi");
  EXPECT_EQ(Marked(ppd(), "JCLResolution"), "300dpi");
  EXPECT_EQ(Marked(ppd(), "Duplex"), "None");
  EXPECT_EQ(Marked(ppd(), "JCLDuplex"), "None");
  EXPECT_EQ(Flagged(ppd(), "Finishing"), "Staple");
  PpdOption* copies = PpdFindOption(ppd(), "EFCopies");
  EXPECT_EQ(copies->value.integer, 1);
  EXPECT_TRUE(copies->state & kPpdStateChanged);
  EXPECT_FLOAT_EQ(PpdFindOption(ppd(), "EFGamma")->value.real, 1.8f);
  // The collection holds exactly the flagged choices.
  for (PpdChoice* choice : ppd()->marked) EXPECT_TRUE(choice->marked) << choice->choice.str();
}

struct CouplingCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> markings;
  std::vector<std::pair<const char*, const char*>> marked;  // option -> marked choice or "-"
  const char* sizes;                                        // flagged page sizes, or nullptr
};

TEST_F(MarkingTest, Couplings) {
  const CouplingCase cases[] = {
      {"PageSize unmarks PageRegion and marks its size",
       {{"PageRegion", "Legal"}, {"PageSize", "A4"}},
       {{"PageSize", "A4"}, {"PageRegion", "-"}},
       "A4"},
      {"PageRegion unmarks PageSize",
       {{"PageSize", "A4"}, {"PageRegion", "Legal"}},
       {{"PageSize", "-"}, {"PageRegion", "Legal"}},
       "Legal"},
      {"keywords and choices in any letter case", {{"pagesize", "a4"}}, {{"PageSize", "A4"}}, "A4"},
      {"InputSlot unmarks ManualFeed",
       {{"ManualFeed", "True"}, {"InputSlot", "Tray2"}},
       {{"InputSlot", "Tray2"}, {"ManualFeed", "-"}},
       nullptr},
      {"ManualFeed True unmarks InputSlot",
       {{"InputSlot", "Tray2"}, {"ManualFeed", "True"}},
       {{"InputSlot", "-"}, {"ManualFeed", "True"}},
       nullptr},
      {"ManualFeed False leaves InputSlot",
       {{"InputSlot", "Tray2"}, {"ManualFeed", "False"}},
       {{"InputSlot", "Tray2"}, {"ManualFeed", "False"}},
       nullptr},
      {"AP_D_InputSlot unmarks InputSlot",
       {{"InputSlot", "Tray2"}, {"AP_D_InputSlot", "Top"}},
       {{"InputSlot", "-"}, {"AP_D_InputSlot", "Top"}},
       nullptr},
      {"Resolution carries over to JCLResolution",
       {{"Resolution", "600dpi"}},
       {{"Resolution", "600dpi"}, {"JCLResolution", "600dpi"}},
       nullptr},
      {"a Resolution JCLResolution lacks leaves it unmarked",
       {{"Resolution", "600dpi"}, {"Resolution", "1200dpi"}},
       {{"Resolution", "1200dpi"}, {"JCLResolution", "-"}},
       nullptr},
      {"JCLResolution carries over to Resolution",
       {{"Resolution", "1200dpi"}, {"JCLResolution", "600dpi"}},
       {{"Resolution", "600dpi"}, {"JCLResolution", "600dpi"}},
       nullptr},
      {"Duplex carries over to JCLDuplex",
       {{"Duplex", "DuplexNoTumble"}},
       {{"Duplex", "DuplexNoTumble"}, {"JCLDuplex", "DuplexNoTumble"}},
       nullptr},
      {"a Duplex JCLDuplex lacks leaves it unmarked",
       {{"Duplex", "DuplexTumble"}},
       {{"Duplex", "DuplexTumble"}, {"JCLDuplex", "-"}},
       nullptr},
      {"JCLDuplex carries over to Duplex",
       {{"Duplex", "DuplexTumble"}, {"JCLDuplex", "None"}},
       {{"Duplex", "None"}, {"JCLDuplex", "None"}},
       nullptr},
  };
  for (const CouplingCase& c : cases) {
    SCOPED_TRACE(c.name);
    PpdFilePtr ppd = OpenMarkingPpd();
    ASSERT_TRUE(ppd);
    PpdMarkDefaults(ppd.get());
    for (const auto& [keyword, value] : c.markings)
      EXPECT_GE(PpdMarkOption(ppd.get(), keyword, value), 0) << keyword << "=" << value;
    for (const auto& [keyword, choice] : c.marked) {
      EXPECT_EQ(Marked(ppd.get(), keyword), choice) << keyword;
      // Flags agree with the collection: no option keeps a second choice.
      EXPECT_EQ(Flagged(ppd.get(), keyword), choice) << keyword;
    }
    if (c.sizes) {
      EXPECT_EQ(MarkedSizes(ppd.get()), c.sizes);
    }
  }
}

TEST_F(MarkingTest, CustomPageSizeByName) {
  PpdMarkDefaults(ppd());
  EXPECT_EQ(PpdMarkOption(ppd(), "PageSize", "Custom.8.5x11in"), 0);
  EXPECT_EQ(Marked(ppd(), "PageSize"), "Custom");
  EXPECT_EQ(MarkedSizes(ppd()), "Custom");
  PpdSize* custom = PpdPageSize(ppd(), nullptr);
  ASSERT_TRUE(custom);
  EXPECT_FLOAT_EQ(custom->width, 612.0f);
  EXPECT_FLOAT_EQ(custom->length, 792.0f);
  EXPECT_FLOAT_EQ(custom->top, 756.0f);
  EXPECT_FLOAT_EQ(Param("PageSize", "Width")->current.real, 612.0f);
  EXPECT_FLOAT_EQ(Param("PageSize", "Height")->current.real, 792.0f);

  // A lower-case prefix marks the Custom choice without setting the size.
  PpdFilePtr other = OpenMarkingPpd();
  EXPECT_EQ(PpdMarkOption(other.get(), "PageSize", "custom.100x200"), 0);
  EXPECT_EQ(Marked(other.get(), "PageSize"), "Custom");
  EXPECT_FLOAT_EQ(PpdPageSize(other.get(), "Custom")->width, 0.0f);
}

TEST_F(MarkingTest, CustomValuesInBothForms) {
  PpdMarkDefaults(ppd());
  // "Custom." sets the first parameter by name: MediaType has only Weight.
  EXPECT_EQ(PpdMarkOption(ppd(), "MediaType", "Custom.120"), 0);
  EXPECT_EQ(Marked(ppd(), "MediaType"), "Custom");
  EXPECT_EQ(Param("MediaType", "Weight")->current.integer, 120);
  // Watermark's parameters sort as Angle, Copies, Offset, Text.
  EXPECT_EQ(PpdMarkOption(ppd(), "Watermark", "custom.30.5"), 0);
  EXPECT_FLOAT_EQ(Param("Watermark", "Angle")->current.real, 30.5f);

  EXPECT_EQ(PpdMarkOption(ppd(), "Watermark",
                          "{Text='Top Secret' angle=-45.5 Offset=2cm Copies=3 Other=1}"),
            0);
  EXPECT_EQ(Marked(ppd(), "Watermark"), "Custom");
  EXPECT_EQ(Param("Watermark", "Text")->current_text, std::string("Top Secret"));
  EXPECT_FLOAT_EQ(Param("Watermark", "Angle")->current.real, -45.5f);
  EXPECT_NEAR(Param("Watermark", "Offset")->current.real, 56.6929f, 1e-3);
  EXPECT_EQ(Param("Watermark", "Copies")->current.integer, 3);
  // The closing brace is no part of the last value.
  EXPECT_EQ(PpdMarkOption(ppd(), "Watermark", "{Text=Draft}"), 0);
  EXPECT_EQ(Param("Watermark", "Text")->current_text, std::string("Draft"));

  const std::pair<const char*, float> units[] = {{"1in", 72.0f},     {"1ft", 864.0f},
                                                 {"10mm", 28.3465f}, {"1m", 2834.6458f},
                                                 {"7", 7.0f},        {"7pt", 7.0f}};
  for (const auto& [text, points] : units) {
    std::string value = std::string("{Offset=") + text + "}";
    PpdMarkOption(ppd(), "Watermark", value.c_str());
    EXPECT_NEAR(Param("Watermark", "Offset")->current.real, points, 1e-2) << text;
  }

  // A page size in braces marks Custom and sets the parameters; no size
  // carries the whole text, so none keeps its flag.
  EXPECT_EQ(PpdMarkOption(ppd(), "PageSize", "{Width=100 Height=200}"), 0);
  EXPECT_EQ(Marked(ppd(), "PageSize"), "Custom");
  EXPECT_EQ(MarkedSizes(ppd()), "-");
  EXPECT_FLOAT_EQ(Param("PageSize", "Width")->current.real, 100.0f);
  EXPECT_FLOAT_EQ(Param("PageSize", "Height")->current.real, 200.0f);
}

TEST_F(MarkingTest, AFailedMarkingIsTellableFromSuccessAndChangesNothing) {
  PpdMarkDefaults(ppd());
  const std::pair<const char*, const char*> failures[] = {
      {"NoSuchOption", "x"}, {"Duplex", "Sideways"},  {"Duplex", "Custom.5"},
      {"Duplex", "{A=1}"},   {"Collate", "custom.1"}, {"", "None"},
  };
  for (const auto& [keyword, value] : failures) {
    EXPECT_EQ(PpdMarkOption(ppd(), keyword, value), kPpdMarkFailed) << keyword << "=" << value;
    EXPECT_EQ(Marked(ppd(), "Duplex"), "None");
    EXPECT_EQ(Marked(ppd(), "Collate"), "False");
  }
  EXPECT_EQ(PpdMarkOption(ppd(), "Duplex", nullptr), kPpdMarkFailed);
  EXPECT_EQ(PpdMarkOption(ppd(), nullptr, "None"), kPpdMarkFailed);
  EXPECT_EQ(PpdMarkOption(nullptr, "Duplex", "None"), kPpdMarkFailed);
  // Success without a conflict is 0, with conflicts their number.
  EXPECT_EQ(PpdMarkOption(ppd(), "Duplex", "None"), 0);
  EXPECT_EQ(PpdMarkOption(ppd(), "Duplex", "DuplexNoTumble"), 1);
}

TEST_F(MarkingTest, IntegerRealAndTextValuesAreClamped) {
  struct Case {
    const char* keyword;
    const char* value;
    const char* expected;  // the value as text
  };
  const Case cases[] = {
      {"EFCopies", "42", "42"},
      {"EFCopies", "1200", "999"},
      {"EFCopies", "-5", "1"},
      {"EFCopies", "abc", "1"},
      {"EFCopies", "  +7x", "7"},
      {"EFCopies", "99999999999", "999"},
      {"EFGamma", "2", "2"},
      {"EFGamma", "9.5", "2.5"},
      {"EFGamma", "0.1", "0.5"},
      {"EFGamma", "1.25e0", "1.25"},
      {"EFGamma", "1,75", "1"},
      {"EFGamma", "x", "0.5"},
      {"Notes1", "hello", "hello"},
      {"Notes1", "", ""},
      {"Notes1", "say \"hi\"\r\n\t\x01\x7f!", "say hi!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + "=" + c.value);
    PpdFilePtr ppd = OpenMarkingPpd();
    PpdOption* option = PpdFindOption(ppd.get(), c.keyword);
    ASSERT_TRUE(option);
    EXPECT_EQ(PpdMarkOption(ppd.get(), c.keyword, c.value), 1);
    EXPECT_TRUE(option->state & kPpdStateChanged);
    EXPECT_TRUE(ppd->marked.empty());  // no choice is marked for a value
    if (option->ui == kPpdUiInteger) {
      EXPECT_EQ(std::to_string(option->value.integer), c.expected);
    } else if (option->ui == kPpdUiReal) {
      EXPECT_FLOAT_EQ(option->value.real, std::stof(c.expected));
    } else {
      EXPECT_EQ(option->text_value.view(), c.expected);
    }
  }

  // Text values keep the 512-character limit.
  PpdOption* notes = PpdFindOption(ppd(), "Notes1");
  std::string long_text(600, 'n');
  EXPECT_EQ(PpdMarkOption(ppd(), "Notes1", long_text.c_str()), 1);
  EXPECT_EQ(notes->text_value.view(), long_text.substr(0, 512));
  std::string quoted = std::string(300, '"') + std::string(600, 'q');
  PpdMarkOption(ppd(), "Notes1", quoted.c_str());
  EXPECT_EQ(notes->text_value.view(), std::string(512, 'q'));
}

TEST_F(MarkingTest, DefaultsClearTheFlagsOfEarlierChoices) {
  PpdMarkDefaults(ppd());
  PpdMarkOption(ppd(), "Duplex", "DuplexTumble");
  PpdMarkOption(ppd(), "Finishing", "Punch");
  PpdMarkOption(ppd(), "Finishing", "Fold");
  PpdMarkOption(ppd(), "PageSize", "Legal");
  EXPECT_EQ(Flagged(ppd(), "Finishing"), "Staple,Punch,Fold");
  PpdMarkDefaults(ppd());
  EXPECT_EQ(Flagged(ppd(), "Duplex"), "None");
  EXPECT_EQ(Flagged(ppd(), "Finishing"), "Staple");
  EXPECT_EQ(Flagged(ppd(), "PageSize"), "Letter");
  EXPECT_EQ(MarkedSizes(ppd()), "Letter");
  size_t flagged = 0;
  for (const PpdGroup& group : ppd()->groups)
    for (const PpdOption& option : group.options)
      for (const PpdChoice& choice : option.choices) flagged += choice.marked;
  EXPECT_EQ(flagged, ppd()->marked.size());
}

TEST_F(MarkingTest, PickManyKeepsEveryChoiceOnce) {
  PpdMarkOption(ppd(), "Finishing", "Punch");
  PpdMarkOption(ppd(), "Finishing", "Punch");
  PpdMarkOption(ppd(), "Finishing", "Fold");
  EXPECT_EQ(Flagged(ppd(), "Finishing"), "Punch,Fold");
  EXPECT_EQ(ppd()->marked.size(), 2u);
  EXPECT_TRUE(PpdIsMarked(ppd(), "Finishing", "Punch") || PpdIsMarked(ppd(), "Finishing", "Fold"));
}

TEST_F(MarkingTest, IsMarkedComparesTheChoiceExactly) {
  PpdMarkDefaults(ppd());
  EXPECT_TRUE(PpdIsMarked(ppd(), "duplex", "None"));
  EXPECT_FALSE(PpdIsMarked(ppd(), "Duplex", "none"));
  EXPECT_FALSE(PpdIsMarked(ppd(), "Duplex", nullptr));
  EXPECT_FALSE(PpdIsMarked(ppd(), "Nothing", "None"));
  EXPECT_EQ(PpdFindMarkedChoice(nullptr, "Duplex"), nullptr);
}

// Reals under a locale whose decimal separator is a comma: "." always works,
// and the locale's own separator is still understood.
class GermanMarkingTest : public MarkingTest {
 protected:
  void SetUp() override {
    marking_test::PpdTest::SetUp();
    if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
    ppd_ = OpenMarkingPpd();
    ASSERT_TRUE(ppd_);
  }
  void TearDown() override {
    harness::LeaveGermanLocale();
    marking_test::PpdTest::TearDown();
  }
};

TEST_F(GermanMarkingTest, RealsReadWithPointAndWithTheLocaleSeparator) {
  PpdOption* gamma = PpdFindOption(ppd(), "EFGamma");
  EXPECT_EQ(gamma->defchoice.view(), "1.800000");  // stored form: "." whatever the locale
  PpdMarkDefaults(ppd());
  EXPECT_FLOAT_EQ(gamma->value.real, 1.8f);
  const std::pair<const char*, float> reals[] = {{"1.25", 1.25f}, {"1,25", 1.25f}, {" 2,25", 2.25f},
                                                 {"-0,75", 0.5f}, {",75", 0.75f},  {"2.", 2.0f},
                                                 {"1,5e0", 1.5f}};
  for (const auto& [text, expected] : reals) {
    EXPECT_EQ(PpdMarkOption(ppd(), "EFGamma", text), 1);
    EXPECT_FLOAT_EQ(gamma->value.real, expected) << text;
  }
  PpdMarkOption(ppd(), "Watermark", "{Angle=12,5}");
  EXPECT_FLOAT_EQ(Param("Watermark", "Angle")->current.real, 12.5f);
  PpdMarkOption(ppd(), "Watermark", "{Angle=12.25 Offset=1,5in}");
  EXPECT_FLOAT_EQ(Param("Watermark", "Angle")->current.real, 12.25f);
  EXPECT_FLOAT_EQ(Param("Watermark", "Offset")->current.real, 108.0f);
}

}  // namespace

namespace {

// Choices whose names differ only in letter case: every way of marking
// leaves at most one marked choice per option, and the collection holds
// exactly the flagged choices.
std::string MarkingFault(PpdFile* ppd) {
  for (PpdGroup& group : ppd->groups) {
    for (PpdOption& option : group.options) {
      std::vector<const PpdChoice*> flagged;
      for (const PpdChoice& choice : option.choices)
        if (choice.marked) flagged.push_back(&choice);
      std::span<PpdChoice* const> entries = PpdMarkedEntries(*ppd, option.keyword.view());
      if (option.ui != kPpdUiPickMany && flagged.size() > 1)
        return option.keyword.str() + " has " + std::to_string(flagged.size()) + " marked choices";
      if (entries.size() != flagged.size())
        return option.keyword.str() + ": " + std::to_string(entries.size()) + " entries, " +
               std::to_string(flagged.size()) + " flags";
      for (const PpdChoice* entry : entries)
        if (std::find(flagged.begin(), flagged.end(), entry) == flagged.end())
          return option.keyword.str() + ": " + entry->choice.str() +
                 " is an entry without its flag";
    }
  }
  return "";
}

TEST(CaseTwinChoices, OneOptionNeverHasTwoMarkedChoices) {
  const std::string text = marking_test::PpdText(R"(*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 600DPI
*Resolution 600dpi: "600 lower"
*Resolution 600DPI: "600 upper"
*Resolution 300dpi: "300"
*CloseUI: *Resolution
*JCLOpenUI *JCLResolution/JCL Resolution: PickOne
*DefaultJCLResolution: 600dpi
*JCLResolution 600DPI: "@PJL upper<0A>"
*JCLResolution 600dpi: "@PJL lower<0A>"
*JCLResolution 300dpi: "@PJL 300<0A>"
*JCLCloseUI: *JCLResolution
*OpenUI *Duplex/Two-Sided: PickOne
*DefaultDuplex: none
*Duplex None: "simplex"
*Duplex none: "simplex too"
*Duplex DuplexTumble: "short"
*CloseUI: *Duplex
*JCLOpenUI *JCLDuplex/JCL Two-Sided: PickOne
*DefaultJCLDuplex: None
*JCLDuplex None: "@PJL OFF<0A>"
*JCLDuplex NONE: "@PJL OFF too<0A>"
*JCLCloseUI: *JCLDuplex
)");
  struct Step {
    const char* keyword;  // nullptr: PpdMarkDefaults; "job": PpdMarkOptions of the value
    const char* value;
  };
  const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
      {"defaults", {{nullptr, nullptr}}},
      {"defaults twice", {{nullptr, nullptr}, {nullptr, nullptr}}},
      {"Resolution after defaults", {{nullptr, nullptr}, {"Resolution", "600dpi"}}},
      {"JCLResolution after defaults", {{nullptr, nullptr}, {"JCLResolution", "600DPI"}}},
      {"Resolution back and forth",
       {{"Resolution", "600DPI"}, {"Resolution", "300dpi"}, {"JCLResolution", "600dpi"}}},
      {"Duplex twins", {{nullptr, nullptr}, {"Duplex", "NONE"}, {"JCLDuplex", "none"}}},
      {"job resolution", {{nullptr, nullptr}, {"job", "resolution=600dpi"}}},
      {"job sides", {{nullptr, nullptr}, {"job", "sides=one-sided Duplex=None"}}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    PpdFilePtr ppd = OpenMarkingPpd(text);
    ASSERT_TRUE(ppd);
    for (const Step& step : steps) {
      if (!step.keyword) {
        PpdMarkDefaults(ppd.get());
      } else if (std::string(step.keyword) == "job") {
        CupsOptions parsed;
        parsed.count = cupsParseOptions(step.value, 0, &parsed.options);
        PpdMarkOptions(ppd.get(), parsed.count, parsed.options);
      } else {
        PpdMarkOption(ppd.get(), step.keyword, step.value);
      }
      EXPECT_EQ(MarkingFault(ppd.get()), "") << (step.keyword ? step.keyword : "defaults");
    }
    // Resolution and its JCL twin agree, letter case aside.
    PpdChoice* resolution = PpdFindMarkedChoice(ppd.get(), "Resolution");
    PpdChoice* jcl = PpdFindMarkedChoice(ppd.get(), "JCLResolution");
    ASSERT_TRUE(resolution && jcl);
    EXPECT_TRUE(EqualsIgnoreCase(resolution->choice.view(), jcl->choice.view()))
        << resolution->choice.str() << " / " << jcl->choice.str();
  }
}

}  // namespace
