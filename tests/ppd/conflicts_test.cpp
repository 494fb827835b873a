// Conflicts between marked choices (with the None/Off/False exemption for a
// side that names no choice), unset options, installable options and the
// changed bits of the value options.
#include <string>
#include <utility>
#include <vector>

#include "marking_fixture.h"

using namespace lumivex;
using marking_test::Marked;
using marking_test::OpenMarkingPpd;

namespace {

class ConflictsTest : public marking_test::PpdTest {
 protected:
  void SetUp() override {
    marking_test::PpdTest::SetUp();
    ppd_ = OpenMarkingPpd();
    ASSERT_TRUE(ppd_);
    PpdMarkDefaults(ppd_.get());
  }
  PpdFile* ppd() { return ppd_.get(); }
  std::string Conflicted() {
    std::string names;
    for (const PpdGroup& group : ppd()->groups) {
      for (const PpdOption& option : group.options) {
        if (!option.conflicted) continue;
        if (!names.empty()) names += ",";
        names += option.keyword.str();
      }
    }
    return names.empty() ? "-" : names;
  }
  PpdFilePtr ppd_;
};

TEST_F(ConflictsTest, ConflictTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> markings;
    int conflicts;
    const char* conflicted;
  };
  const Case cases[] = {
      {"defaults", {}, 0, "-"},
      {"duplexing without the unit", {{"Duplex", "DuplexNoTumble"}}, 1, "Duplex,DuplexUnit"},
      {"the unit installed", {{"DuplexUnit", "True"}, {"Duplex", "DuplexTumble"}}, 0, "-"},
      {"any duplexing with transparencies, both ways round",
       {{"DuplexUnit", "True"}, {"Duplex", "DuplexTumble"}, {"MediaType", "Transparency"}},
       2,
       "Duplex,MediaType"},
      {"Duplex None is no duplexing", {{"Duplex", "None"}, {"MediaType", "Transparency"}}, 0, "-"},
      {"any media type with 1200dpi", {{"Resolution", "1200dpi"}}, 1, "Resolution,MediaType"},
      {"media type Off is none", {{"MediaType", "Off"}, {"Resolution", "1200dpi"}}, 0, "-"},
      {"a custom media type counts",
       {{"MediaType", "Custom.100"}, {"Resolution", "1200dpi"}},
       1,
       "Resolution,MediaType"},
      {"a pick-many choice among others",
       {{"Finishing", "Fold"}, {"InputSlot", "Tray2"}},
       1,
       "InputSlot,Finishing"},
      {"the named choice only", {{"Finishing", "Punch"}, {"InputSlot", "Tray2"}}, 0, "-"},
      {"conflicts clear again", {{"Duplex", "DuplexNoTumble"}, {"Duplex", "None"}}, 0, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ppd_ = OpenMarkingPpd();
    PpdMarkDefaults(ppd());
    int last = 0;
    for (const auto& [keyword, value] : c.markings) last = PpdMarkOption(ppd(), keyword, value);
    EXPECT_EQ(PpdConflicts(ppd()), c.conflicts);
    if (!c.markings.empty()) {
      EXPECT_EQ(last, c.conflicts);
    }
    EXPECT_EQ(Conflicted(), c.conflicted);
  }
}

TEST_F(ConflictsTest, AChoiceWhoseFlagIsClearedDoesNotConflict) {
  PpdMarkOption(ppd(), "Duplex", "DuplexNoTumble");
  ASSERT_EQ(PpdConflicts(ppd()), 1);
  // As the page-size handling of the emitter does for PageRegion: the
  // choice stays in the collection without its flag.
  PpdFindMarkedChoice(ppd(), "Duplex")->marked = 0;
  EXPECT_EQ(PpdConflicts(ppd()), 0);
  EXPECT_EQ(Conflicted(), "-");
}

TEST_F(ConflictsTest, EachConstraintSideIsJudgedOnItsOwn) {
  // Both constraints share their second option. The first names Duplex's
  // None; the second names no choice, so None must not count for it even
  // right after a constraint that asked for None.
  PpdFilePtr ppd = marking_test::ParseText(
      marking_test::PpdText("*OpenUI *Collate: Boolean\n*DefaultCollate: True\n*Collate True: "
                            "\"\"\n*Collate False: \"\"\n"
                            "*CloseUI: *Collate\n"
                            "*OpenUI *MediaType: PickOne\n*DefaultMediaType: Plain\n*MediaType "
                            "Plain: \"\"\n*CloseUI: *MediaType\n"
                            "*OpenUI *Duplex: PickOne\n*DefaultDuplex: None\n*Duplex None: "
                            "\"\"\n*Duplex DuplexTumble: \"\"\n"
                            "*CloseUI: *Duplex\n"
                            "*UIConstraints: *Collate True *Duplex None\n"
                            "*UIConstraints: *MediaType Plain *Duplex\n"));
  ASSERT_TRUE(ppd);
  PpdMarkDefaults(ppd.get());
  EXPECT_EQ(PpdConflicts(ppd.get()), 1);  // the named None only
  EXPECT_FALSE(PpdFindOption(ppd.get(), "MediaType")->conflicted);
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Duplex", "DuplexTumble"), 1);  // now the unnamed side only
  EXPECT_FALSE(PpdFindOption(ppd.get(), "Collate")->conflicted);
  EXPECT_TRUE(PpdFindOption(ppd.get(), "MediaType")->conflicted);
}

TEST_F(ConflictsTest, UnsetOptionsAreCountedWithTheirExceptions) {
  // After the defaults only InputSlot lacks a choice (AP_D_InputSlot took it)
  // besides the four value options, which never have one.
  EXPECT_EQ(Marked(ppd(), "InputSlot"), "-");
  EXPECT_EQ(PpdCountUnsetOptions(ppd()), 5);
  EXPECT_FALSE(PpdAllOptionsSet(ppd()));
  EXPECT_FALSE(PpdSettingsValid(ppd()));

  PpdMarkOption(ppd(), "InputSlot", "Tray1");
  EXPECT_EQ(PpdCountUnsetOptions(ppd()), 4);
  EXPECT_TRUE(PpdAllOptionsSet(ppd()));
  EXPECT_TRUE(PpdSettingsValid(ppd()));

  // PageRegion, JCLResolution, ManualFeed and pick-many options never count.
  PpdMarkOption(ppd(), "Resolution", "1200dpi");  // JCLResolution has none
  PpdMarkOption(ppd(), "ManualFeed", "True");     // unmarks InputSlot again
  PpdMarkOption(ppd(), "InputSlot", "Tray1");     // unmarks ManualFeed
  for (PpdChoice& choice : PpdFindOption(ppd(), "Finishing")->choices) choice.marked = 0;
  EXPECT_EQ(Marked(ppd(), "PageRegion"), "-");
  EXPECT_EQ(Marked(ppd(), "ManualFeed"), "-");
  EXPECT_EQ(Marked(ppd(), "JCLResolution"), "-");
  EXPECT_EQ(PpdCountUnsetOptions(ppd()), 4);
  EXPECT_TRUE(PpdAllOptionsSet(ppd()));
  // Valid needs no conflict as well: 1200dpi conflicts with the media type.
  EXPECT_FALSE(PpdSettingsValid(ppd()));

  // A fresh parse has nothing marked.
  PpdFilePtr fresh = OpenMarkingPpd();
  EXPECT_EQ(PpdCountUnsetOptions(fresh.get()), 16);  // 20 options, 4 never counted
  EXPECT_FALSE(PpdAllOptionsSet(fresh.get()));
  EXPECT_EQ(PpdCountUnsetOptions(nullptr), 0);
}

TEST_F(ConflictsTest, InstallableOptions) {
  EXPECT_TRUE(PpdIsInstallable(ppd(), "DuplexUnit"));
  EXPECT_TRUE(PpdIsInstallable(ppd(), "duplexunit"));
  EXPECT_FALSE(PpdIsInstallable(ppd(), "Duplex"));
  EXPECT_FALSE(PpdIsInstallable(ppd(), "Nothing"));
  EXPECT_FALSE(PpdIsInstallable(nullptr, "DuplexUnit"));

  // Without the unit, the duplex choices named in constraints are forbidden.
  EXPECT_FALSE(PpdInstallableAllows(ppd(), "Duplex", "DuplexNoTumble"));
  EXPECT_FALSE(PpdInstallableAllows(ppd(), "duplex", "duplextumble"));
  EXPECT_TRUE(PpdInstallableAllows(ppd(), "Duplex", "None"));
  // A constraint between two ordinary options never forbids here.
  EXPECT_TRUE(PpdInstallableAllows(ppd(), "MediaType", "Transparency"));
  PpdMarkOption(ppd(), "DuplexUnit", "True");
  EXPECT_TRUE(PpdInstallableAllows(ppd(), "Duplex", "DuplexNoTumble"));
  EXPECT_FALSE(PpdInstallableAllows(nullptr, "Duplex", "None"));
}

TEST_F(ConflictsTest, ChangedBitsClearForTheTopLevelOptions) {
  PpdOption* copies = PpdFindOption(ppd(), "EFCopies");
  PpdOption* notes = PpdFindOption(ppd(), "Notes1");
  EXPECT_TRUE(copies->state & kPpdStateChanged);
  copies->state |= kPpdStateUserSet;
  PpdClearChangedFlags(ppd());
  EXPECT_EQ(copies->state, kPpdStateUserSet);
  EXPECT_EQ(notes->state & kPpdStateChanged, 0);
  PpdMarkOption(ppd(), "Notes1", "x");
  EXPECT_TRUE(notes->state & kPpdStateChanged);
}

TEST_F(ConflictsTest, AWalkOfTheOptionsSurvivesMarking) {
  // Conflict checks run after every marking; they must not move the cursor
  // of a caller that walks the options and marks as it goes.
  int walked = 0;
  for (PpdOption* option = PpdFirstOption(ppd()); option; option = PpdNextOption(ppd())) {
    ++walked;
    if (!option->choices.empty())
      PpdMarkOption(ppd(), option->keyword.c_str(), option->choices.back().choice.c_str());
    ASSERT_LT(walked, 100);
  }
  EXPECT_EQ(walked, static_cast<int>(ppd()->options->sorted.size()));
}

}  // namespace
