// Scrambling against the arithmetic as it is stored in existing files:
// signed 8-bit bytes, the high letter keeping the sign. Every value byte with
// every key byte, every pair of letters (including ones no scrambler writes),
// and values far beyond the old 511-byte limit.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "config/scramble.h"

namespace lumivex {
namespace {

// Two letters for one byte, from the signed 8-bit combination of value and key.
std::string ReferencePair(unsigned char value, unsigned char key) {
  auto x = static_cast<std::int8_t>(value ^ key);
  std::string pair;
  pair += static_cast<char>('a' + (x & 15));
  pair += static_cast<char>('a' + (x >> 4));  // arithmetic shift: 'Y'..'`' for negative x
  return pair;
}

// The byte two letters stand for, with the letters taken as signed chars.
unsigned char ReferenceByte(char l1, char l2, unsigned char key) {
  auto low = static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(l1)) - 'a');
  auto high = static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(l2)) - 'a');
  return static_cast<unsigned char>(((low | (high << 4)) ^ key) & 0xff);
}

TEST(ScrambleBytes, EveryValueByteWithEveryKeyByte) {
  for (int k = 0; k <= 255; ++k) {
    std::string key = k == 0 ? std::string() : std::string(1, static_cast<char>(k));
    for (int v = 1; v <= 255; ++v) {
      std::string value(1, static_cast<char>(v));
      std::string expected =
          ReferencePair(static_cast<unsigned char>(v), static_cast<unsigned char>(k));
      std::optional<std::string> scrambled = ScrambleValue(value.c_str(), key.c_str());
      ASSERT_EQ(scrambled, expected) << "value " << v << " key " << k;
      std::optional<std::string> back = UnscrambleValue(scrambled->c_str(), key.c_str());
      // A byte equal to the key byte comes back as 0 only when both are 0,
      // which no text holds; every other byte comes back as itself.
      ASSERT_EQ(back, value) << "value " << v << " key " << k;
    }
  }
}

TEST(ScrambleBytes, LongKeysWrapAndLongValuesRoundTrip) {
  std::string key =
      "\x01\x80\xff"
      "abc";
  std::string value;
  for (int i = 0; i < 4096; ++i) value += static_cast<char>(1 + i % 255);
  std::string expected;
  for (size_t i = 0; i < value.size(); ++i)
    expected += ReferencePair(static_cast<unsigned char>(value[i]),
                              static_cast<unsigned char>(key[i % key.size()]));
  EXPECT_EQ(ScrambleValue(value.c_str(), key.c_str()), expected);
  EXPECT_EQ(UnscrambleValue(expected.c_str(), key.c_str()), value);
}

TEST(ScrambleBytes, EveryPairOfLettersReadsBackWithoutFault) {
  // Texts edited by hand may hold any bytes; each pair decodes by the stored
  // arithmetic, and a pair that gives 0 ends the value.
  for (int a = 1; a <= 255; ++a) {
    for (int b = 1; b <= 255; ++b) {
      char text[3] = {static_cast<char>(a), static_cast<char>(b), '\0'};
      unsigned char byte = ReferenceByte(text[0], text[1], 'k');
      std::optional<std::string> value = UnscrambleValue(text, "k");
      ASSERT_TRUE(value);
      ASSERT_EQ(*value, byte ? std::string(1, static_cast<char>(byte)) : std::string())
          << a << "," << b;
    }
  }
}

TEST(ScrambleBytes, StoredTexts) {
  // Scrambled texts as files carry them.
  EXPECT_EQ(UnscrambleValue("daeaabbacblb", "password"), std::string("secret"));
  EXPECT_EQ(UnscrambleValue("daeaabbacblbd", "password"),
            std::string("secret"));  // odd: last pair only
  // 0xe9 ^ 'u' = 0x9c (-100): "m", "Z"; 't' ^ 's' = 7: "h", "a"; 0xe9 ^ 'e' = 0x8c (-116): "m",
  // "Y".
  EXPECT_EQ(ScrambleValue("\xe9t\xe9", "user"), std::string("mZhamY"));
  EXPECT_EQ(UnscrambleValue("mZhamY", "user"), std::string("\xe9t\xe9"));
}

}  // namespace
}  // namespace lumivex
