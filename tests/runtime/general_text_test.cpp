// Text tests and in-place edits, and the hex renderings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/hex.h"
#include "runtime/text.h"

namespace lumivex {
namespace {

struct FlagCase {
  const char* text;
  bool expected;
};

TEST(TextTests, IsTrue) {
  const FlagCase cases[] = {{nullptr, false}, {"", true},   {"yes", true},    {"Y", true},
                            {"true", true},   {"T1", true}, {"1", true},      {"on", false},
                            {"no", false},    {"0", false}, {"false", false}, {" y", false}};
  for (const auto& c : cases) EXPECT_EQ(IsTrue(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(TextTests, IsNumberAndIsNotBlank) {
  const FlagCase numbers[] = {{nullptr, false}, {"", false},    {" 12 ", true}, {"1 2", true},
                              {"   ", false},   {"12a", false}, {"-1", false},  {"\t7\n", true}};
  for (const auto& c : numbers)
    EXPECT_EQ(IsNumber(c.text), c.expected) << (c.text ? c.text : "(null)");
  const FlagCase blanks[] = {{nullptr, false}, {"", false}, {" \t\n", false}, {" x ", true}};
  for (const auto& c : blanks)
    EXPECT_EQ(IsNotBlank(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(TextTests, TrimWorksInPlace) {
  char text[] = "  a b  ";
  char* trimmed = Trim(text);
  EXPECT_EQ(trimmed, text + 2);
  EXPECT_STREQ(trimmed, "a b");
  EXPECT_EQ(text[5], '\0');  // the NUL sits right behind "b"

  char blank[] = "   ";
  char* empty = Trim(blank);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(empty, blank + 3);
  EXPECT_EQ(std::string(blank, 3), "   ");
}

TEST(TextTests, StripTrailingSlashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a//", "/a"}, {"///", "///"}, {"a", "a"}, {"", ""}, {"/", "/"}, {"a/b/", "a/b"}};
  for (const auto& [input, expected] : cases) {
    std::string buffer = input;
    EXPECT_STREQ(StripTrailingSlashes(buffer.data()), expected) << input;
  }
}

TEST(TextTests, SubStringClampsToTheText) {
  struct Case {
    int start, end;
    std::optional<std::string> expected;
  };
  const Case cases[] = {{2, 4, "cd"},   {3, 3, ""},    {4, 3, std::nullopt}, {0, 6, "abcdef"},
                        {4, 100, "ef"}, {-3, 2, "ab"}, {10, 20, ""},         {-5, -1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(SubString("abcdef", c.start, c.end), c.expected) << c.start << "," << c.end;
  }
  EXPECT_EQ(SubString(nullptr, 0, 1), std::nullopt);
}

TEST(TextTests, CopyStringBaseNameAndCase) {
  char buffer[4];
  memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(CopyString(buffer, "abcdef", sizeof buffer), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(CopyString(buffer, "x", sizeof buffer), 1);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(CopyString(buffer, "abc", 1), 0);
  EXPECT_STREQ(buffer, "");

  EXPECT_STREQ(BaseName("/usr/bin/lpr"), "lpr");
  EXPECT_STREQ(BaseName("lpr"), "lpr");
  EXPECT_STREQ(BaseName("dir/"), "");
  EXPECT_EQ(BaseName(static_cast<const char*>(nullptr)), nullptr);

  char mixed[] = "MiXeD 1-a";
  EXPECT_STREQ(ToLower(mixed), "mixed 1-a");
  EXPECT_STREQ(ToUpper(mixed), "MIXED 1-A");
}

struct ReplaceCase {
  const char* text;
  const char* pattern;
  const char* replacement;
  size_t size;
  const char* expected;
  bool overflow;
};

TEST(TextTests, ReplaceAll) {
  const ReplaceCase cases[] = {
      {"a\\ b", "\\ ", " ", 64, "a b", false},
      // What a replacement forms with the text around it is replaced in turn.
      {"\\\\ ", "\\ ", " ", 64, " ", false},
      {"x\\\\\\ y", "\\ ", " ", 64, "x y", false},
      {"abb", "ab", "xa", 64, "xxa", false},
      {"x<U>y<U>z", "<U>", "root", 64, "xrootyrootz", false},
      {"<U><U>", "<U>", "", 64, "", false},
      // A replacement that holds the pattern is inserted once.
      {"aXa", "a", "aa", 64, "aaXaa", false},
      {"<U>", "<U>", "<<U>>", 64, "<<U>>", false},
      {"none here", "<U>", "x", 64, "none here", false},
      // What does not fit is cut at the end of the buffer, and said so.
      {"abc", "b", "XYZ", 5, "aXYZ", true},
      {"abc", "b", "XYZ", 4, "aXY", true},
      {"ab", "b", "XYZW", 4, "aXY", true},
      {"abcb", "b", "XY", 6, "aXYcX", true},
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(c.size, '\0');
    strncpy(buffer.data(), c.text, c.size - 1);
    bool overflow = !c.overflow;
    char* result = ReplaceAll(buffer.data(), c.pattern, c.replacement, c.size, &overflow);
    EXPECT_EQ(result, buffer.data());
    EXPECT_STREQ(buffer.data(), c.expected) << c.text << " / " << c.pattern;
    EXPECT_EQ(overflow, c.overflow) << c.text << " / " << c.pattern;
  }
}

TEST(TextTests, ReplaceAllNeverWritesBeyondTheBuffer) {
  // A heap buffer of exactly the given size: the sanitizer catches any write
  // past it.
  for (size_t size = 1; size <= 12; ++size) {
    std::unique_ptr<char[]> buffer(new char[size]);
    const std::string text = std::string("a.b.c.d.e.f").substr(0, size - 1);
    memcpy(buffer.get(), text.c_str(), text.size() + 1);
    ReplaceAll(buffer.get(), ".", "<dot>", size);
    EXPECT_LT(strlen(buffer.get()), size);
  }
}

// Every pattern and replacement over a small alphabet: the call always ends
// inside the buffer, and a shorter replacement leaves no match behind.
TEST(TextTests, ReplaceAllEndsForEveryPatternAndReplacement) {
  auto words = [](size_t min, size_t max) {
    std::vector<std::string> all;
    for (size_t length = min; length <= max; ++length)
      for (unsigned bits = 0; bits < (1u << length); ++bits) {
        std::string word;
        for (size_t i = 0; i < length; ++i) word += (bits >> i) & 1 ? 'b' : 'a';
        all.push_back(word);
      }
    return all;
  };
  for (const std::string& pattern : words(1, 3))
    for (const std::string& replacement : words(0, 4))
      for (const std::string& text : words(0, 7)) {
        char buffer[10] = {};
        memcpy(buffer, text.c_str(), text.size() + 1);
        ReplaceAll(buffer, pattern.c_str(), replacement.c_str(), sizeof buffer);
        ASSERT_LT(strlen(buffer), sizeof buffer);
        if (replacement.size() < pattern.size()) {
          EXPECT_EQ(strstr(buffer, pattern.c_str()), nullptr) << text << " " << pattern;
        }
      }
}

TEST(HexTests, FormatHexBytes) {
  const unsigned char three[] = {0x01, 0xab, 0xff};
  EXPECT_EQ(FormatHexBytes(three, 3), "01:ab:ff");
  const unsigned char twelve[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(FormatHexBytes(twelve, 12), "00:01:02:03:04:05:06:07:08:09");
  EXPECT_EQ(FormatHexBytes(twelve, 10).size(), 29u);
  EXPECT_EQ(FormatHexBytes(three, 0), "");
  EXPECT_EQ(FormatHexBytes(three, -1), "");
}

std::string Dump(const void* bytes, int count, bool raw) {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  HexDump(stream, bytes, count, raw);
  fclose(stream);
  std::string result(text, size);
  free(text);
  return result;
}

TEST(HexTests, HexDump) {
  const unsigned char bytes[] = {0x00, 0x80, 0xff};
  EXPECT_EQ(Dump(bytes, 3, false), "00 80 ff \n");
  EXPECT_EQ(Dump("ab\0c", 4, true), std::string("ab\0c\n", 5));
  std::vector<unsigned char> many(34);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(Dump(many.data(), 34, false),
            "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 \n"
            "11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 \n"
            "21 \n");
  EXPECT_EQ(Dump(bytes, 0, false), "\n");
}

}  // namespace
}  // namespace lumivex
