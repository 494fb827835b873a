// Reals written with "." whatever the locale and read back with "." or ",".
#include "runtime/real_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "harness/german_locale.h"

namespace {

void ExpectTable() {
  struct Case {
    const char* text;
    double value;
  };
  const Case reads[] = {
      {"1.800000", 1.8}, {"1,800000", 1.8}, {"  -2,5", -2.5}, {"+3.25x", 3.25},
      {"7", 7.0},        {"", 0.0},         {"abc", 0.0},     {",5", 0.5},
      {"1.5e2", 150.0},  {"1e", 1.0},       {"1.2.3", 1.2},   {"1e999", DBL_MAX},
  };
  for (const Case& c : reads) EXPECT_DOUBLE_EQ(lumivex::ReadStoredReal(c.text), c.value) << c.text;
  EXPECT_EQ(lumivex::FormatReal(1.8f), "1.800000");
  EXPECT_EQ(lumivex::FormatReal(612.0, 2), "612.00");
  EXPECT_EQ(lumivex::FormatReal(-0.125, 2), "-0.12");
  EXPECT_EQ(lumivex::FormatReal(1e300).size(), 308u);
  EXPECT_EQ(lumivex::FormatReal(HUGE_VAL), "inf");
  EXPECT_EQ(lumivex::NormalizeReal("2,25"), "2.250000");
}

TEST(RealText, WrittenWithPointReadInEitherForm) { ExpectTable(); }

TEST(RealText, SameUnderGermanLocale) {
  if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
  ExpectTable();
  harness::LeaveGermanLocale();
}

}  // namespace
