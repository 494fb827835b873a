// Page size lookups, custom sizes with units and the best fit for a box.
#include <string>

#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class PageSizeTest : public ppdtest::PpdTest {
 protected:
  void SetUp() override {
    ppdtest::PpdTest::SetUp();
    ppd_ =
        Parse(Ppd("*HWMargins: 18 36 18 36\n"
                  "*OpenUI *PageSize: PickOne\n*PageSize Letter: \"l\"\n*PageSize Legal: "
                  "\"g\"\n*PageSize A4: \"a\"\n"
                  "*CloseUI: *PageSize\n"
                  "*ImageableArea Letter: \"18 36 594 756\"\n*PaperDimension Letter: \"612 792\"\n"
                  "*ImageableArea Legal: \"18 36 594 972\"\n*PaperDimension Legal: \"612 1008\"\n"
                  "*ImageableArea A4: \"20 40 585 755\"\n*PaperDimension A4: \"595 842\"\n"
                  "*CustomPageSize True: \"custom\"\n"
                  "*ParamCustomPageSize Width: 1 points 72 1440\n"
                  "*ParamCustomPageSize Height: 2 points 72 2880\n"));
    ASSERT_TRUE(ppd_);
  }
  PpdFilePtr ppd_;
};

TEST_F(PageSizeTest, CustomSizesWithUnits) {
  struct {
    const char* name;
    float width;
    float length;
  } cases[] = {
      {"Custom.8.5x11in", 612.0f, 792.0f},        {"Custom.210x297mm", 595.2756f, 841.8898f},
      {"Custom.21x29.7cm", 595.2756f, 841.8898f}, {"Custom.595x842", 595.0f, 842.0f},
      {"Custom.595x842pt", 595.0f, 842.0f},       {"Custom.595x842xyz", 595.0f, 842.0f},
      {"Custom.1x2ft", 864.0f, 1728.0f},          {"Custom.0.2x0.3m", 566.92914f, 850.3937f},
      {"Custom.8.5x11IN", 612.0f, 792.0f},        {"Custom.x100", 0.0f, 100.0f},
  };
  for (auto& c : cases) {
    PpdSize* size = PpdPageSize(ppd_.get(), c.name);
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->name.view(), "Custom");
    EXPECT_NEAR(size->width, c.width, 0.01) << c.name;
    EXPECT_NEAR(size->length, c.length, 0.01) << c.name;
  }
}

TEST_F(PageSizeTest, CustomSizeSetsAreaAndParameters) {
  PpdSize* size = PpdPageSize(ppd_.get(), "Custom.8.5x11in");
  ASSERT_TRUE(size);
  EXPECT_FLOAT_EQ(size->left, 18.0f);
  EXPECT_FLOAT_EQ(size->bottom, 36.0f);
  EXPECT_FLOAT_EQ(size->right, 594.0f);
  EXPECT_FLOAT_EQ(size->top, 756.0f);
  PpdCustomOption* custom = PpdFindCustomOption(ppd_.get(), "PageSize");
  EXPECT_FLOAT_EQ(PpdFindCustomParam(custom, "Width")->current.real, 612.0f);
  EXPECT_FLOAT_EQ(PpdFindCustomParam(custom, "Height")->current.real, 792.0f);
}

TEST_F(PageSizeTest, MalformedCustomNamesAndCaseSensitiveLookups) {
  EXPECT_FALSE(PpdPageSize(ppd_.get(), "Custom.100X200"));
  EXPECT_FALSE(PpdPageSize(ppd_.get(), "Custom.100"));
  EXPECT_FALSE(PpdPageSize(ppd_.get(), "custom.100x200"));
  EXPECT_FALSE(PpdPageSize(ppd_.get(), "letter"));
  EXPECT_TRUE(PpdPageSize(ppd_.get(), "Letter"));
  EXPECT_FLOAT_EQ(PpdPageWidth(ppd_.get(), "Legal"), 612.0f);
  EXPECT_FLOAT_EQ(PpdPageLength(ppd_.get(), "Legal"), 1008.0f);
  EXPECT_FLOAT_EQ(PpdPageWidth(ppd_.get(), "Tabloid"), 0.0f);
  EXPECT_FLOAT_EQ(PpdPageLength(ppd_.get(), "Tabloid"), 0.0f);
  EXPECT_FALSE(PpdPageSize(nullptr, "Letter"));
}

TEST_F(PageSizeTest, WithoutAnameTheMarkedSize) {
  EXPECT_FALSE(PpdPageSize(ppd_.get(), nullptr));
  PpdPageSize(ppd_.get(), "Legal")->marked = 1;
  EXPECT_EQ(PpdPageSize(ppd_.get(), nullptr)->name.view(), "Legal");
}

TEST_F(PageSizeTest, WithoutVariableSizesCustomNamesAreOrdinary) {
  auto ppd =
      Parse(Ppd("*PaperDimension Custom.612x792: \"612 792\"\n*PaperDimension Custom: \"1 1\"\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->variable_sizes, 0);
  PpdSize* size = PpdPageSize(ppd.get(), "Custom.612x792");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->name.view(), "Custom.612x792");
  EXPECT_FALSE(PpdPageSize(ppd.get(), "Custom.100x100"));
}

TEST_F(PageSizeTest, BestPageSize) {
  // Does not fit Letter's imageable area.
  PpdSize* best = PpdBestPageSize(ppd_.get(), 0, 0, 612, 792);
  EXPECT_FALSE(best && best->name.view() == "Letter");
  // Fits Letter (spare 6 x 10) and Legal (spare 6 x 226): no strictly smaller
  // width, so the earlier Letter stays.
  best = PpdBestPageSize(ppd_.get(), 20, 40, 590, 750);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->name.view(), "Letter");
  // Fits only Legal.
  best = PpdBestPageSize(ppd_.get(), 20, 40, 590, 900);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->name.view(), "Legal");
  // A4 is listed after Letter and beats it on both spares.
  best = PpdBestPageSize(ppd_.get(), 20, 40, 580, 750);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->name.view(), "A4");
  EXPECT_FALSE(PpdBestPageSize(ppd_.get(), 0, 0, 5000, 5000));
  EXPECT_FALSE(PpdBestPageSize(nullptr, 0, 0, 1, 1));
}

TEST_F(PageSizeTest, BestPageSizeKeepsTheEarlierOnMixedSpares) {
  auto ppd =
      Parse(Ppd("*ImageableArea Wide: \"0 0 700 500\"\n"
                "*ImageableArea Tall: \"0 0 500 700\"\n"));
  ASSERT_TRUE(ppd);
  PpdSize* best = PpdBestPageSize(ppd.get(), 0, 0, 400, 400);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->name.view(), "Wide");
}

}  // namespace
