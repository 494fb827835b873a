// PPD display texts, stored in UTF-8, come out in the locale's codeset; a
// sequence that cannot be converted becomes "?" and the rest follows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "ppd/locale_text.h"
#include "ppd_test_util.h"
#include "runtime/locale.h"
#include "runtime/settings.h"

namespace {

lumivex::PpdFilePtr Latin1Ppd() {
  return ppdtest::Parse(
      ppdtest::Ppd("*LanguageEncoding: ISOLatin1\n*NickName: \"Caf\xe9 Laser\"\n"));
}

TEST(ConvertFromPpdCharset, LatinOneLocaleGetsLatinOneBytes) {
  // Without InitLocale the codeset is ISO-8859-1.
  ASSERT_STREQ(lumivex::GetCodeset(), "ISO-8859-1");
  lumivex::PpdFilePtr ppd = Latin1Ppd();
  ASSERT_TRUE(ppd);
  ASSERT_EQ(*ppd->nickname, "Caf\xc3\xa9 Laser");  // the stored form
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {*ppd->nickname, "Caf\xe9 Laser"},
      {"plain", "plain"},
      {"", ""},
      {"a\xff"
       "b\xc3\xa9",
       "a?b\xe9"},                  // an invalid byte does not drop the rest
      {"\xe2\x82\xac 5", "? 5"},    // the euro sign has no Latin-1 byte
      {"ab\xc3", "ab?"},            // a sequence cut at the end
      {"\xf0\x9f\x96\xa8x", "?x"},  // four bytes, one "?"
      {std::string(300, 'x'), std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lumivex::ConvertFromPpdCharset(ppd.get(), c.in.c_str()), c.out);
  }
  // Without a PPD the text comes back as it is.
  EXPECT_EQ(lumivex::ConvertFromPpdCharset(nullptr, "Caf\xc3\xa9"), "Caf\xc3\xa9");
  EXPECT_EQ(lumivex::ConvertFromPpdCharset(ppd.get(), nullptr), "");
}

TEST(ConvertFromPpdCharset, Utf8LocaleKeepsTheStoredText) {
  REQUIRE_SANDBOX();
  const std::string install = harness::ScratchDir("install");
  const int status = harness::RunInChild([&] {
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    lumivex::LoadSettings(install.c_str(), lumivex::kSettingsSystemOnly);
    lumivex::InitLocale("ppd");
    if (std::string(lumivex::GetCodeset()) != "UTF-8") return 2;
    lumivex::PpdFilePtr ppd = Latin1Ppd();
    if (!ppd) return 3;
    return lumivex::ConvertFromPpdCharset(ppd.get(), ppd->nickname->c_str()) == "Caf\xc3\xa9 Laser"
               ? 0
               : 4;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
