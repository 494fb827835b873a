// Record operations: bounded texts, attribute bookkeeping, the option hash,
// group creation limits and stable references.
#include <cstdint>
#include <string>

#include "ppd/text_conversion.h"
#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::LastStatus;

namespace {

class RecordsTest : public ppdtest::PpdTest {};

TEST_F(RecordsTest, FixedTextsCutOnCharacterBoundaries) {
  PpdName name(std::string(39, 'a') + "\xc3\xa9");  // the two-byte é straddles byte 40
  EXPECT_EQ(name.view(), std::string(39, 'a'));
  PpdText text(std::string(78, 'b') + "\xe2\x82\xac");  // three-byte € from byte 79
  EXPECT_EQ(text.view(), std::string(78, 'b'));
  PpdText fits(std::string(77, 'b') + "\xe2\x82\xac");
  EXPECT_EQ(fits.size(), 80u);
  PpdGroupText group(std::string(36, 'c') + "\xf0\x9f\x96\xa8");  // four-byte 🖨 over byte 39
  EXPECT_EQ(group.view(), std::string(36, 'c'));
  PpdName exact(std::string(40, 'x') + "y");
  EXPECT_EQ(exact.size(), 40u);
  // Not UTF-8 at all: a run of continuation bytes is cut bytewise.
  PpdName junk(std::string(50, '\x80'));
  EXPECT_EQ(junk.size(), 40u);
  // A text stops at an embedded NUL.
  PpdName nul(std::string("ab\0cd", 5));
  EXPECT_EQ(nul.view(), "ab");
  // Assigning a part of itself.
  PpdName self("Customfoo");
  self = self.view().substr(6);
  EXPECT_EQ(self.view(), "foo");
}

TEST_F(RecordsTest, ConversionCutsOnCharacterBoundaries) {
  std::string latin(100, '\xe9');  // 100 × é, two bytes each in UTF-8
  std::string utf8 = ConvertToUtf8(1, latin, 81);
  EXPECT_EQ(utf8.size(), 80u);
  EXPECT_EQ(utf8.substr(0, 2), "\xc3\xa9");
  EXPECT_EQ(ConvertToUtf8(11, "\xc3\xa9\xc3\xa9", 3), "\xc3\xa9");
}

TEST_F(RecordsTest, AddAttrKeepsBothOrders) {
  PpdFile ppd;
  ASSERT_TRUE(PpdAddAttr(&ppd, "Zed", "", "", std::string("1")));
  ASSERT_TRUE(PpdAddAttr(&ppd, "alpha", "b", "Text", std::string("2")));
  ASSERT_TRUE(PpdAddAttr(&ppd, "Alpha", "A", "", std::nullopt));
  ASSERT_TRUE(PpdAddAttr(&ppd, "ALPHA", "b", "", std::string("3")));
  ASSERT_EQ(ppd.attrs.size(), 4u);
  EXPECT_EQ(ppd.attrs[0]->name.view(), "Zed");
  std::string sorted;
  for (PpdAttribute* attr : ppd.sorted_attrs)
    sorted += attr->name.str() + "/" + attr->spec.str() + " ";
  // Equal keys keep the order in which they were added.
  EXPECT_EQ(sorted, "Alpha/A alpha/b ALPHA/b Zed/ ");
}

TEST_F(RecordsTest, AddAttrWithoutNameOrSpecAddsNothing) {
  PpdFile ppd;
  std::string big(1 << 16, 'v');  // LeakSanitizer reports a value dropped on the floor
  EXPECT_FALSE(PpdAddAttr(&ppd, nullptr, "", "", big));
  EXPECT_FALSE(PpdAddAttr(&ppd, "Name", nullptr, "", big));
  EXPECT_FALSE(PpdAddAttr(nullptr, "Name", "", "", big));
  EXPECT_TRUE(ppd.attrs.empty());
  EXPECT_TRUE(ppd.sorted_attrs.empty());
  PpdAttribute* attr =
      PpdAddAttr(&ppd, std::string(60, 'n').c_str(), "s", std::string(100, 't').c_str(), big);
  ASSERT_TRUE(attr);
  EXPECT_EQ(attr->name.size(), 40u);
  EXPECT_EQ(attr->text.size(), 80u);
  EXPECT_EQ(attr->value->size(), big.size());
}

TEST_F(RecordsTest, OptionHash) {
  PpdOption option;
  option.keyword = "A";
  EXPECT_EQ(PpdHashOption(option), 'A' & 511);
  option.keyword = "\xff";  // a negative signed byte
  EXPECT_EQ(PpdHashOption(option), -1 & 511);
  // A keyword long enough to overflow 32 bits many times over: the same
  // value as modular arithmetic (and no signed overflow under UBSan).
  std::string keyword(40, '\x7e');
  keyword[3] = '\x90';
  option.keyword = keyword;
  uint64_t h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(keyword[0])));
  for (size_t i = 1; i < keyword.size(); ++i) {
    h = (33 * h +
         static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(keyword[i])))) &
        0xffffffffu;
  }
  EXPECT_EQ(PpdHashOption(option), static_cast<int>(h & 511));
  EXPECT_EQ(PpdHashKeyword("PageSize"), PpdHashKeyword("PageSize"));
  EXPECT_EQ(PpdHashKeyword(""), 0);
}

TEST_F(RecordsTest, GroupDisplayTextLimitInStrictConformance) {
  PpdFile ppd;
  PpdSetConformance(kPpdConformStrict);
  EXPECT_TRUE(PpdFindOrAddGroup(&ppd, "ok", std::string(39, 'x'), 11));
  EXPECT_EQ(LastStatus(), 0);
  EXPECT_TRUE(PpdFindOrAddGroup(&ppd, "ok", std::string(60, 'x'), 11));  // found, not created
  EXPECT_FALSE(PpdFindOrAddGroup(&ppd, "long", std::string(40, 'x'), 11));
  EXPECT_EQ(LastStatus(), kPpdIllegalTranslation);
  PpdSetConformance(kPpdConformRelaxed);
  PpdGroup* group = PpdFindOrAddGroup(&ppd, "long", std::string(40, 'x'), 11);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->text.size(), 39u);
  EXPECT_EQ(ppd.groups.size(), 2u);
}

TEST_F(RecordsTest, ReferencesStayValidWhileRecordsAreAdded) {
  PpdFile ppd;
  PpdGroup* first = PpdFindOrAddGroup(&ppd, "First", "First", 11);
  PpdOption* option = PpdFindOrAddOption(first, "Opt");
  PpdChoice* choice = PpdAddChoice(option, "C0");
  PpdSize* size = PpdAddSize(&ppd, "S0");
  for (int i = 1; i < 2000; ++i) {
    std::string n = std::to_string(i);
    PpdFindOrAddGroup(&ppd, "G" + n, "G", 11);
    PpdFindOrAddOption(first, "O" + n);
    PpdAddChoice(option, "C" + n);
    PpdAddSize(&ppd, "S" + n);
  }
  EXPECT_EQ(first->name.view(), "First");
  EXPECT_EQ(option->keyword.view(), "Opt");
  EXPECT_EQ(choice->choice.view(), "C0");
  EXPECT_EQ(size->name.view(), "S0");
  EXPECT_EQ(&ppd.groups[0], first);
  EXPECT_EQ(&option->choices[0], choice);
  // Keywords compare byte for byte within a group.
  EXPECT_NE(PpdFindOrAddOption(first, "opt"), option);
  EXPECT_EQ(PpdFindOrAddOption(first, "Opt"), option);
}

TEST_F(RecordsTest, CustomOptionsAndParameters) {
  PpdFile ppd;
  PpdCustomOption* custom = PpdFindOrAddCustomOption(&ppd, "Gamma");
  EXPECT_EQ(PpdFindOrAddCustomOption(&ppd, "GAMMA"), custom);
  PpdFindOrAddCustomOption(&ppd, "alpha");
  EXPECT_EQ(ppd.custom_options[0]->keyword.view(), "alpha");
  PpdCustomParam* param = PpdFindOrAddCustomParam(custom, "Value", "");
  EXPECT_EQ(param->text.view(), "Value");
  EXPECT_EQ(PpdFindOrAddCustomParam(custom, "value", "Other"), param);
  EXPECT_EQ(PpdFindOrAddCustomParam(custom, "Level", "Shown")->text.view(), "Shown");
}

TEST_F(RecordsTest, Orderings) {
  PpdConstraint a{"A", "x", "B", ""};
  PpdConstraint b{"A", "x", "B", "y"};
  PpdConstraint c{"a", "", "", ""};
  EXPECT_LT(PpdCompareConstraints(a, b), 0);
  EXPECT_LT(PpdCompareConstraints(b, c), 0);  // byte order: "A" < "a"
  PpdOption upper;
  upper.keyword = "Duplex";
  PpdOption lower;
  lower.keyword = "duplex";
  EXPECT_EQ(PpdCompareOptions(upper, lower), 0);
  PpdChoice cu;
  cu.option = &upper;
  PpdChoice cl;
  cl.option = &lower;
  EXPECT_LT(PpdCompareChoices(cu, cl), 0);
}

}  // namespace
