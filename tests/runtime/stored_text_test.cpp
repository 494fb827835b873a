// Texts in the form the configuration files keep them.
#include "runtime/stored_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(StorableText, Utf8StaysOtherBytesAreConvertedControlsRefused) {
  struct Case {
    const char* text;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 already
      {"caf\xe9", "caf\xc3\xa9"},      // ISO-8859-1: the codeset before set-up
      {"caf\xe9 x", "caf\xc3\xa9 x"},
      {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},              // not all UTF-8: all converted
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                          // overlong form
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},              // surrogate
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // beyond U+10FFFF
      {"\xf0\x9f\x96\xa8", "\xf0\x9f\x96\xa8"},                  // four bytes
      {"a\tb\nc\rd\x7f", "a\tb\nc\rd\x7f"},
      {"a\x01z", std::nullopt},
      {"\x1b[2J", std::nullopt},
      {"\x9b\x01", std::nullopt},
      {"x\xef\xbf\xbe", std::nullopt},  // U+FFFE
      {"x\xef\xbf\xbf", std::nullopt},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lumivex::StorableText(c.text), c.stored);
    lumivex::StoredText stored(c.text);
    EXPECT_EQ(stored.storable(), c.stored.has_value());
    if (c.stored) {
      EXPECT_EQ(stored.get(), *c.stored);
    }
    // Text that needs nothing is not copied.
    if (c.stored && *c.stored == c.text) {
      EXPECT_EQ(stored.get(), c.text);
    }
  }
  EXPECT_EQ(lumivex::StoredText(nullptr).get(), nullptr);
  EXPECT_TRUE(lumivex::StoredText(nullptr).storable());
}

}  // namespace
