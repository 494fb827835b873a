// The "Custom" choice that custom option lines give an option: one per
// option, also when CustomPageRegion and CustomPageSize both name PageRegion
// (as some HP files do).
#include <string>
#include <vector>

#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::LastStatus;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class CustomChoiceTest : public ppdtest::PpdTest {};

// "choice=code" for each choice of the option ("none" without a code).
std::vector<std::string> ChoicesOf(PpdFile* ppd, const char* keyword) {
  std::vector<std::string> seen;
  if (PpdOption* option = PpdFindOption(ppd, keyword)) {
    for (const PpdChoice& choice : option->choices) {
      seen.push_back(choice.choice.str() + "=" + choice.code.value_or("none"));
    }
  }
  return seen;
}

TEST_F(CustomChoiceTest, PageRegionGetsOneCustomChoiceWhicheverLineComesFirst) {
  const std::string region_line = "*CustomPageRegion True: \"region\"\n";
  const std::string size_line = "*CustomPageSize True: \"size\"\n";
  const std::string sizes =
      "*OpenUI *PageRegion: PickOne\n*PageRegion A4: \"a4\"\n*CloseUI: *PageRegion\n";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"CustomPageRegion first", sizes + region_line + size_line},
      {"CustomPageSize first", sizes + size_line + region_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ppd = Parse(Ppd(c.body));
    ASSERT_TRUE(ppd) << LastStatus();
    // PageRegion's own Custom line gives the code, in either order.
    EXPECT_EQ(ChoicesOf(ppd.get(), "PageRegion"),
              (std::vector<std::string>{"A4=a4", "Custom=region"}));
    EXPECT_EQ(ChoicesOf(ppd.get(), "PageSize"), std::vector<std::string>{"Custom=size"});
  }
}

TEST_F(CustomChoiceTest, CustomPageSizeAloneStillGivesPageRegionACustomChoice) {
  auto ppd = Parse(Ppd("*CustomPageSize True/Own Size: \"size\"\n"));
  ASSERT_TRUE(ppd) << LastStatus();
  EXPECT_EQ(ChoicesOf(ppd.get(), "PageRegion"), std::vector<std::string>{"Custom=none"});
  PpdOption* region = PpdFindOption(ppd.get(), "PageRegion");
  ASSERT_TRUE(region);
  EXPECT_EQ(region->choices[0].text.view(), "Own Size");
}

}  // namespace
