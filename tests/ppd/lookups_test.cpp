// Attribute, custom option, option, choice and group lookups.
#include <string>

#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class LookupsTest : public ppdtest::PpdTest {};

TEST_F(LookupsTest, AttributeWalks) {
  auto ppd =
      Parse(Ppd("*cupsIPPFinishings 5/punch: \"b\"\n"
                "*cupsIPPFinishings 4/staple: \"a\"\n"
                "*RequiresPageRegion InputSlot: True\n"
                "*RequiresPageRegion All: False\n"
                "*Middle: x\n"));
  ASSERT_TRUE(ppd);
  PpdAttribute* attr = PpdFindAttr(ppd.get(), "cupsIPPFinishings", nullptr);
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr->spec.view(), "4");
  attr = PpdFindNextAttr(ppd.get(), "cupsIPPFinishings", nullptr);
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr->spec.view(), "5");
  EXPECT_FALSE(PpdFindNextAttr(ppd.get(), "cupsIPPFinishings", nullptr));
  EXPECT_FALSE(PpdFindNextAttr(ppd.get(), "cupsIPPFinishings", nullptr));

  attr = PpdFindAttr(ppd.get(), "requirespageregion", "all");
  ASSERT_TRUE(attr);
  EXPECT_EQ(*attr->value, "False");
  EXPECT_FALSE(PpdFindNextAttr(ppd.get(), "RequiresPageRegion", "All"));
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "RequiresPageRegion", "Tray"));

  // Before every name and after every name: none, and no position left.
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "AAA", nullptr));
  EXPECT_FALSE(PpdFindNextAttr(ppd.get(), "AAA", nullptr));
  EXPECT_FALSE(PpdFindAttr(ppd.get(), "zzz", nullptr));
  EXPECT_FALSE(PpdFindNextAttr(ppd.get(), "zzz", nullptr));
  EXPECT_FALSE(PpdFindAttr(ppd.get(), nullptr, nullptr));
  EXPECT_FALSE(PpdFindAttr(nullptr, "Middle", nullptr));
}

TEST_F(LookupsTest, NextAttrWithoutPosition) {
  auto ppd = Parse(Ppd("*A: 1\n"));
  ASSERT_TRUE(ppd);
  EXPECT_FALSE(PpdFindNextAttr(ppd.get(), "A", nullptr));
  auto empty = Parse(Ppd(""));
  EXPECT_FALSE(PpdFindAttr(empty.get(), "A", nullptr));
}

TEST_F(LookupsTest, LookupKeysAreCutToTheNameWidth) {
  std::string name(40, 'n');
  auto ppd = Parse(Ppd("*" + name + " " + name + ": x\n"));
  ASSERT_TRUE(ppd);
  EXPECT_TRUE(PpdFindAttr(ppd.get(), (name + "extra").c_str(), nullptr));
  EXPECT_TRUE(PpdFindAttr(ppd.get(), (name + "extra").c_str(), (name + "more").c_str()));
}

TEST_F(LookupsTest, CustomParameterWalk) {
  auto ppd =
      Parse(Ppd("*ParamCustomFoo b/Bee: 2 int 0 9\n"
                "*ParamCustomFoo A: 1 int 0 9\n"
                "*ParamCustomFoo c: 3 real 0 9\n"));
  ASSERT_TRUE(ppd);
  PpdCustomOption* custom = PpdFindCustomOption(ppd.get(), "FOO");
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->option, nullptr);  // no option Foo
  std::string names;
  for (PpdCustomParam* p = PpdFirstCustomParam(custom); p; p = PpdNextCustomParam(custom))
    names += p->name.str();
  EXPECT_EQ(names, "Abc");
  EXPECT_FALSE(PpdNextCustomParam(custom));
  EXPECT_EQ(PpdFindCustomParam(custom, "B")->text.view(), "Bee");
  EXPECT_FALSE(PpdFindCustomParam(custom, "d"));
  EXPECT_FALSE(PpdFindCustomParam(nullptr, "A"));
  EXPECT_FALSE(PpdFirstCustomParam(nullptr));
}

TEST_F(LookupsTest, OptionsChoicesAndGroups) {
  auto ppd =
      Parse(Ppd("*OpenGroup: Paper/Paper Handling\n"
                "*OpenUI *MediaType: PickOne\n*MediaType Plain: \"\"\n*MediaType Glossy: "
                "\"\"\n*CloseUI: *MediaType\n"
                "*CloseGroup: Paper\n"));
  ASSERT_TRUE(ppd);
  PpdOption* option = PpdFindOption(ppd.get(), "mediatype");
  ASSERT_TRUE(option);
  EXPECT_EQ(PpdFindChoice(option, "glossy"), &option->choices[1]);
  EXPECT_FALSE(PpdFindChoice(option, "Matte"));
  EXPECT_FALSE(PpdFindChoice(nullptr, "Plain"));
  EXPECT_EQ(PpdFindOptionGroup(ppd.get(), "MEDIATYPE")->name.view(), "Paper");
  EXPECT_EQ(PpdFindGroup(ppd.get(), "paper")->text.view(), "Paper Handling");
  EXPECT_EQ(PpdFindGroupByText(ppd.get(), "paper handling")->name.view(), "Paper");
  EXPECT_FALSE(PpdFindGroup(ppd.get(), "Nope"));
  EXPECT_FALSE(PpdFindOption(nullptr, "MediaType"));
  EXPECT_FALSE(PpdFirstOption(nullptr));
}

TEST_F(LookupsTest, SubgroupsAreWalkedButNotIndexed) {
  auto ppd = Parse(Ppd("*OpenGroup: Top\n*CloseGroup: Top\n"));
  ASSERT_TRUE(ppd);
  PpdGroup& sub = ppd->groups[0].subgroups.emplace_back();
  sub.name = "Sub";
  sub.text = "Sub Text";
  sub.options.emplace_back().keyword = "Hidden";
  EXPECT_EQ(PpdFindGroup(ppd.get(), "Sub"), &sub);
  EXPECT_EQ(PpdFindGroupByText(ppd.get(), "Sub Text"), &sub);
  EXPECT_EQ(PpdFindOptionGroup(ppd.get(), "Hidden"), &sub);
  EXPECT_FALSE(PpdFindOption(ppd.get(), "Hidden"));
}

TEST_F(LookupsTest, HashHintsStayCorrectForKeywordsSharingABucket) {
  // Many options; every one is found by its own keyword in any case, twice.
  std::string body;
  for (int i = 0; i < 600; ++i) {
    body += "*OpenUI *Opt" + std::to_string(i) + ": PickOne\n*CloseUI: *x\n";
  }
  auto ppd = Parse(Ppd(body));
  ASSERT_TRUE(ppd);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 600; ++i) {
      std::string key = (round ? "OPT" : "opt") + std::to_string(i);
      PpdOption* option = PpdFindOption(ppd.get(), key.c_str());
      ASSERT_TRUE(option) << key;
      EXPECT_EQ(option->keyword.str(), "Opt" + std::to_string(i));
    }
  }
}

}  // namespace
