#include "config/scramble.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivex {
namespace {

TEST(Scramble, KnownValues) {
  struct Case {
    const char* value;
    const char* key;
    const char* scrambled;
  };
  const Case cases[] = {
      {"secret", "password", "daeaabbacblb"},
      {"", "key", ""},
      {"abc", "abc", "aaaaaa"},    // bytes equal to the key bytes
      {"abab", "ab", "aaaaaaaa"},  // the key starts again after its last byte
      {"A", "", "be"},             // an empty key acts as one 0 byte
      {"\xff", "", "p`"},          // top bit set: the high letter keeps its sign
      {"\x80", "", "aY"},
      {"\x7f", "", "ph"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ScrambleValue(c.value, c.key), std::string(c.scrambled));
    EXPECT_EQ(UnscrambleValue(c.scrambled, c.key), std::string(c.value));
  }
}

TEST(Scramble, EveryByteRoundTripsWithAnyKey) {
  std::string all;
  for (int byte = 1; byte <= 255; ++byte) all += static_cast<char>(byte);
  for (const char* key : {"", "a", "password", "\xff\x80", "device-uri-user"}) {
    SCOPED_TRACE(key);
    std::optional<std::string> scrambled = ScrambleValue(all.c_str(), key);
    ASSERT_TRUE(scrambled);
    ASSERT_EQ(scrambled->size(), 2 * all.size());
    for (char letter : *scrambled) {
      EXPECT_GE(letter, 'Y');
      EXPECT_LE(letter, 'p');
    }
    std::optional<std::string> back = UnscrambleValue(scrambled->c_str(), key);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, all);
  }
}

TEST(Scramble, ValuesOfAnyLength) {
  std::string long_value(5000, 'x');
  for (size_t i = 0; i < long_value.size(); ++i) long_value[i] = static_cast<char>('a' + i % 26);
  std::optional<std::string> scrambled = ScrambleValue(long_value.c_str(), "name");
  ASSERT_TRUE(scrambled);
  EXPECT_EQ(scrambled->size(), 10000u);
  EXPECT_EQ(UnscrambleValue(scrambled->c_str(), "name"), long_value);
}

TEST(Scramble, OddLengthStopsAtTheLastFullPair) {
  std::string scrambled = *ScrambleValue("secret", "password");
  std::string odd = scrambled + "d";
  EXPECT_EQ(UnscrambleValue(odd.c_str(), "password"), std::string("secret"));
  EXPECT_EQ(UnscrambleValue("d", "password"), std::string(""));
}

TEST(Scramble, AnotherKeyGivesOtherBytesAndAZeroByteEndsTheValue) {
  std::string scrambled = *ScrambleValue("secret", "password");
  std::optional<std::string> other = UnscrambleValue(scrambled.c_str(), "Password");
  ASSERT_TRUE(other);
  EXPECT_NE(*other, "secret");
  // "da" is the byte 3; with the key "\x03" it comes out as 0 and ends the value.
  EXPECT_EQ(UnscrambleValue("dadada", "\x03"), std::string(""));
  EXPECT_EQ(UnscrambleValue("eadaea", "\x03"), std::string("\x07"));
}

TEST(Scramble, NoneInNoneOut) {
  EXPECT_FALSE(ScrambleValue(nullptr, "key"));
  EXPECT_FALSE(ScrambleValue("value", nullptr));
  EXPECT_FALSE(UnscrambleValue(nullptr, "key"));
  EXPECT_FALSE(UnscrambleValue("aa", nullptr));
}

TEST(Scramble, XorBufferIsItsOwnInverse) {
  unsigned char data[5] = {1, 2, 3, 4, 5};
  XorBuffer(data, sizeof data);
  EXPECT_NE(data[0], 1);
  XorBuffer(data, sizeof data);
  EXPECT_EQ(std::string(data, data + 5), std::string("\x01\x02\x03\x04\x05"));
}

}  // namespace
}  // namespace lumivex
