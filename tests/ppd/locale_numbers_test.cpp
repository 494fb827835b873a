// Reals in PPD files use "." whatever the process locale: parse under a
// German locale (decimal comma) built for the test.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/german_locale.h"
#include "harness/run.h"
#include "ppd/numbers.h"
#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class GermanLocaleTest : public ppdtest::PpdTest {
 protected:
  void SetUp() override {
    ppdtest::PpdTest::SetUp();
    if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
  }
  void TearDown() override {
    harness::LeaveGermanLocale();
    ppdtest::PpdTest::TearDown();
  }
};

TEST_F(GermanLocaleTest, RealsReadWithDecimalPoint) {
  auto ppd =
      Parse(Ppd("*HWMargins: 18.5 36.25 18.75 36.5\n"
                "*PaperDimension Letter: \"612.5 792.25\"\n"
                "*ImageableArea Letter: \"18.5 36.5 594.5 756.5\"\n"
                "*cupsColorProfile 600dpi/Plain: \"1.5 2.25 1 0 0 0 1 0 0 0 0.5\"\n"
                "*OpenUI *PageSize: PickOne\n*OrderDependency: 10.5 AnySetup *PageSize\n"
                "*PageSize Letter: \"l\"\n*CloseUI: *PageSize\n"
                "*CustomPageSize True: \"custom\"\n"
                "*ParamCustomPageSize Width: 1 points 72.5 1440.5\n"
                "*ParamCustomPageSize Gamma: 2 real 0.25 4.5\n"
                "*%EFIFloatRange *EFGamma: \"(0.5;2.5;0.1;1.8;0)\"\n"));
  ASSERT_TRUE(ppd) << ppdtest::LastStatus();
  EXPECT_FLOAT_EQ(ppd->custom_margins[0], 18.5f);
  EXPECT_FLOAT_EQ(ppd->custom_margins[3], 36.5f);
  PpdSize* letter = PpdPageSize(ppd.get(), "Letter");
  EXPECT_FLOAT_EQ(letter->width, 612.5f);
  EXPECT_FLOAT_EQ(letter->length, 792.25f);
  EXPECT_FLOAT_EQ(letter->top, 756.5f);
  EXPECT_FLOAT_EQ(ppd->profiles[0].gamma, 2.25f);
  EXPECT_FLOAT_EQ(PpdFindOption(ppd.get(), "PageSize")->order, 10.5f);
  EXPECT_FLOAT_EQ(ppd->custom_min[0], 72.5f);
  EXPECT_FLOAT_EQ(ppd->custom_max[0], 1440.5f);
  PpdCustomOption* custom = PpdFindCustomOption(ppd.get(), "PageSize");
  EXPECT_FLOAT_EQ(PpdFindCustomParam(custom, "Gamma")->maximum.real, 4.5f);
  PpdOption* gamma = PpdFindOption(ppd.get(), "EFGamma");
  EXPECT_FLOAT_EQ(gamma->value.real, 1.8f);
  EXPECT_FLOAT_EQ(gamma->minimum.real, 0.5f);
  // The default is compared with stored values and written to the
  // configuration: "." whatever the locale.
  EXPECT_EQ(gamma->defchoice.view(), "1.800000");

  PpdSize* custom_size = PpdPageSize(ppd.get(), "Custom.8.5x11in");
  ASSERT_TRUE(custom_size);
  EXPECT_FLOAT_EQ(custom_size->width, 612.0f);
  EXPECT_FLOAT_EQ(custom_size->length, 792.0f);
}

TEST_F(GermanLocaleTest, CommaIsNoDecimalPoint) {
  size_t used = 0;
  EXPECT_DOUBLE_EQ(ReadReal("1,5", &used), 1.0);
  EXPECT_EQ(used, 1u);
  EXPECT_DOUBLE_EQ(ReadReal("  -2.5e1x", &used), -25.0);
  EXPECT_EQ(used, 8u);
}

TEST(NumberScanner, ReadsLikeScanf) {
  NumberScanner scan{" 12 abc  +3.5e x"};
  int i = 0;
  double d = 0;
  std::string word;
  EXPECT_TRUE(scan.Integer(i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(scan.Integer(i));  // "abc": nothing read, cursor kept
  EXPECT_TRUE(scan.Word(2, word));
  EXPECT_EQ(word, "ab");
  EXPECT_TRUE(scan.Word(40, word));
  EXPECT_EQ(word, "c");
  EXPECT_TRUE(scan.Real(d));
  EXPECT_DOUBLE_EQ(d, 3.5);  // an "e" without digits is no exponent
  EXPECT_TRUE(scan.Word(40, word));
  EXPECT_EQ(word, "e");
  EXPECT_EQ(ReadInteger("99999999999"), 2147483647);
  EXPECT_EQ(ReadInteger("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(ReadInteger("x"), 0);
  EXPECT_DOUBLE_EQ(ReadReal(".5"), 0.5);
  EXPECT_DOUBLE_EQ(ReadReal("5."), 5.0);
  EXPECT_DOUBLE_EQ(ReadReal("."), 0.0);
  EXPECT_TRUE(std::isinf(ToFloat(ReadReal("1e999"))));
  EXPECT_DOUBLE_EQ(ReadReal("1e-999"), 0.0);
}

}  // namespace
