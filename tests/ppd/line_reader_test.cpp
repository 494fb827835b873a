// The PPD line reader: splitting, line ends, quoting, EFI comment lines and
// the reader's errors.
#include <string>
#include <vector>

#include "ppd/line_reader.h"
#include "ppd_test_util.h"

using namespace lumivex;
using namespace std::string_literals;
using ppdtest::LastLine;
using ppdtest::LastStatus;
using ppdtest::MemoryStream;

namespace {

class LineReaderTest : public ppdtest::PpdTest {};

struct ReadCase {
  const char* name;
  std::string input;
  int mask;
  const char* keyword;
  const char* option;
  const char* text;
  std::optional<std::string> value;
};

// First line read with the skip-blank flag set.
int ReadFirst(const std::string& input, PpdLine& line, bool skip_blank = true) {
  MemoryStream stream(input);
  return PpdReadLine(stream.get(), line, skip_blank);
}

TEST_F(LineReaderTest, SplitsLogicalLines) {
  const std::vector<ReadCase> cases = {
      {"value only", "*Foo: bar\n", 9, "Foo", "", "", "bar"},
      {"keyword alone", "*OpenGroup\n", 1, "OpenGroup", "", "", std::nullopt},
      {"all parts", "*Foo Bar/Some Text: \"x\"\n", 15, "Foo", "Bar", "Some Text", "x"},
      {"empty option before colon", "*Foo : bar\n", 11, "Foo", "", "", "bar"},
      {"quoted value over lines", "*Foo Bar: \"a\nb\"\n", 11, "Foo", "Bar", "", "a\nb"},
      {"CRLF line ends", "*Foo Bar: \"a\r\nb\"\r\n*Next: 1\r\n", 11, "Foo", "Bar", "", "a\nb"},
      {"CR line ends", "*Foo Bar: \"a\rb\"\r*Next: 1\r", 11, "Foo", "Bar", "", "a\nb"},
      {"CR as last byte", "*Foo: x\r", 9, "Foo", "", "", "x"},
      {"no line end at all", "*Foo: x", 9, "Foo", "", "", "x"},
      {"every quote goes when the value ends in one", "*Foo: \"a \"b\" c\"\n", 9, "Foo", "", "",
       "a b c"},
      {"a quote inside stays", "*Foo: a\"b c\n", 9, "Foo", "", "", "a\"b c"},
      {"trailing blanks trimmed", "*Foo: bar  \t\n", 9, "Foo", "", "", "bar"},
      {"hex in text", "*Foo Bar/<41 42>C: x\n", 15, "Foo", "Bar", "AC", "x"},
      {"blank and comment lines skipped", "\n\n*% comment\n*End\n*Foo: 1\n", 9, "Foo", "", "", "1"},
      {"keyword End skipped", "*End: x\n*Foo: 1\n", 9, "Foo", "", "", "1"},
      {"lone star skipped when relaxed", "*\n*Foo: 1\n", 9, "Foo", "", "", "1"},
      {"whitespace-only line skipped", "   \n*Foo: 1\n", 9, "Foo", "", "", "1"},
      {"EFIRange comment", "*%EFIRange *Copies/Copies: (1;9;1;1)\n", 15, "EFIRange", "*Copies",
       "Copies", "(1;9;1;1)"},
      {"EFIFloatRange comment", "*%EFIFloatRange *Gamma: (0.5;2;1;1;0)\n", 11, "EFIFloatRange",
       "*Gamma", "", "(0.5;2;1;1;0)"},
      {"EFIJobNote comment", "*%EFIJobNote *Note/My Note: \"40 Alpha\"\n", 15, "EFIJobNote",
       "*Note", "My Note", "40 Alpha"},
      {"EFIGroup syntax", "*%EFIGroup *G GroupName/Shown Name\n", 15, "EFIGroup", "*G", "GroupName",
       "Shown Name"},
      {"EFIGroup value replaced after colon", "*%EFIGroup *G Name/Shown: other\n", 15, "EFIGroup",
       "*G", "Name", "other"},
      {"EFIGroup without blank is a comment", "*%EFIGroup: x\n*Foo: 1\n", 9, "Foo", "", "", "1"},
      {"EFVersion syntax", "*%EFVersion *V 1.0/x\n", 15, "EFVersion", "*V", "1.0", "x"},
      {"entry keyword exact", "*%Notes1 *N/Note: v\n", 15, "Notes1", "*N", "Note", "v"},
      {"entry keyword exact does not take longer words", "*%Notes12: v\n*Foo: 1\n", 9, "Foo", "",
       "", "1"},
      {"entry keyword prefix", "*%LXEntryName: v\n", 9, "LXEntryName", "", "", "v"},
      {"quote never opens on a comment line", "*%EFIJobNote *N: \"abc\n*Next: 1\n", 11,
       "EFIJobNote", "*N", "", "\"abc"},
      {"control byte kept when relaxed", "*Foo: a\x01z\n", 9, "Foo", "", "", "a\x01z"},
      {"0x1A dropped when relaxed", "*Foo: a\x1az\n", 9, "Foo", "", "", "az"},
      {"NUL keeps what follows", "*Foo: a\0b\n"s, 9, "Foo", "", "", "a\0b"s},
      {"relaxed blanks after option", "*Foo Bar  : x\n", 11, "Foo", "Bar", "", "x"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ppdtest::PpdTest::SetUp();
    PpdLine line;
    EXPECT_EQ(ReadFirst(c.input, line), c.mask);
    EXPECT_EQ(line.keyword, c.keyword);
    EXPECT_EQ(line.option, c.option);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.value, c.value);
    EXPECT_EQ(LastStatus(), 0);
  }
}

TEST_F(LineReaderTest, ReadsSuccessiveLinesAndCountsThem) {
  MemoryStream stream("*A: 1\r\n*B: \"x\r\ny\"\r\n\r\n*C: 3");
  PpdLine line;
  ASSERT_EQ(PpdReadLine(stream.get(), line, true), 9);
  EXPECT_EQ(line.keyword, "A");
  EXPECT_EQ(LastLine(), 1);
  ASSERT_EQ(PpdReadLine(stream.get(), line, true), 9);
  EXPECT_EQ(*line.value, "x\ny");
  EXPECT_EQ(LastLine(), 3);
  ASSERT_EQ(PpdReadLine(stream.get(), line, true), 9);
  EXPECT_EQ(line.keyword, "C");
  EXPECT_EQ(PpdReadLine(stream.get(), line, true), 0);
  EXPECT_FALSE(line.value);
  EXPECT_EQ(LastStatus(), 0);
}

TEST_F(LineReaderTest, EndMarkerAndEmptyFirstLineEndWithoutStatus) {
  PpdLine line;
  EXPECT_EQ(ReadFirst("*%APLWORKSET START\n*Foo: 1\n", line), 0);
  EXPECT_EQ(LastStatus(), 0);
  EXPECT_EQ(ReadFirst("\n*Foo: 1\n", line, false), 0);
  EXPECT_EQ(LastStatus(), 0);
  EXPECT_EQ(ReadFirst("", line), 0);
  EXPECT_EQ(LastStatus(), 0);
}

TEST_F(LineReaderTest, LineLengthLimit) {
  PpdLine line;
  std::string ok = "*Foo: " + std::string(255 - 6, 'x') + "\n";
  EXPECT_EQ(ReadFirst(ok, line), 9);
  std::string too_long = "*Foo: " + std::string(256 - 6, 'x') + "\n";
  ppdtest::PpdTest::SetUp();
  MemoryStream stream("*A: 1\n" + too_long);
  ASSERT_EQ(PpdReadLine(stream.get(), line, true), 9);
  EXPECT_EQ(PpdReadLine(stream.get(), line, true), 0);
  EXPECT_EQ(LastStatus(), kPpdLineTooLong);
  EXPECT_EQ(LastLine(), 2);
}

TEST_F(LineReaderTest, QuotedValueMayExceedOnePhysicalLine) {
  std::string value;
  for (int i = 0; i < 10; ++i) value += std::string(200, 'a' + i) + "\n";
  PpdLine line;
  EXPECT_EQ(ReadFirst("*Foo Bar: \"" + value + "\"\n", line), 11);
  EXPECT_EQ(*line.value, value);
}

struct ErrorCase {
  const char* name;
  std::string input;
  int conformance;
  int status;
  int line;
};

TEST_F(LineReaderTest, ErrorsCarryStatusAndLine) {
  const std::vector<ErrorCase> cases = {
      {"missing asterisk", "*A: 1\nFoo: x\n", 0, kPpdMissingAsterisk, 2},
      {"slash in keyword", "*A: 1\n*Fo/o: x\n", 0, kPpdIllegalMainKeyword, 2},
      {"keyword over 40", "*" + std::string(41, 'K') + ": x\n", 0, kPpdIllegalMainKeyword, 1},
      {"lone star strict", "*A: 1\n*\n", 1, kPpdIllegalMainKeyword, 2},
      {"option over 40", "*Foo " + std::string(41, 'o') + ": x\n", 0, kPpdIllegalOptionKeyword, 1},
      {"control byte in option", "*Foo B\x01r: x\n", 0, kPpdIllegalOptionKeyword, 1},
      {"control byte in text", "*Foo Bar/T\x01: x\n", 0, kPpdIllegalTranslation, 1},
      {"decoded text over 81 strict", "*Foo Bar/" + std::string(82, 't') + ": x\n", 1,
       kPpdIllegalTranslation, 1},
      {"blank after option strict", "*Foo Bar : x\n", 1, kPpdIllegalWhitespace, 1},
      {"blank before colon strict", "*Foo Bar/T :x\n", 0, 0, 0},
      {"control byte strict", "*A: 1\n*B: x\x01y\n", 1, kPpdIllegalCharacter, 2},
      {"0x1A strict", "*B: x\x1ay\n", 1, kPpdIllegalCharacter, 1},
      {"start line after comments", "*A: 1\n*% one\n*% two\n*B: \x02\n", 1, kPpdIllegalCharacter,
       4},
      {"blank lines keep the start line", "*A: 1\n\n\n*B: \x02\n", 1, kPpdIllegalCharacter, 2},
      {"file ends inside a quoted value, strict", "*A: 1\n*B C: \"open\nstill open\n", 1,
       kPpdMissingValue, 2},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ppdtest::PpdTest::SetUp();
    PpdSetConformance(c.conformance);
    MemoryStream stream(c.input);
    PpdLine line;
    int mask = 0;
    while ((mask = PpdReadLine(stream.get(), line, true)) != 0) {
    }
    EXPECT_FALSE(line.value);
    EXPECT_EQ(LastStatus(), c.status);
    if (c.status != 0) {
      EXPECT_EQ(LastLine(), c.line);
    }
  }
}

TEST_F(LineReaderTest, FileEndingInsideQuoteKeepsOpeningQuoteWhenRelaxed) {
  PpdLine line;
  EXPECT_EQ(ReadFirst("*B C: \"open\nstill", line), 11);
  EXPECT_EQ(*line.value, "\"open\nstill");
  EXPECT_EQ(LastStatus(), 0);
}

TEST(PpdDecodeHex, DecodesSequences) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"<41 42>", "A"},   {"<414>", "A"},      {"x<4142>y", "xABy"}, {"<6a6B>", "jk"},
      {"<zz>", "<zz>"},   {"a<41>>>b", "aAb"}, {"<41", "A"},         {"<4", ""},
      {"<0d0a>", "\r\n"}, {"<00>z", "\0z"s},   {"no hex", "no hex"},
  };
  for (auto& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(PpdDecodeHex(text), c.out.size()) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(PpdIsEntryKeyword, ExactAndPrefixRows) {
  EXPECT_TRUE(PpdIsEntryKeyword("Notes1"));
  EXPECT_TRUE(PpdIsEntryKeyword("Notes1: value"));
  EXPECT_TRUE(PpdIsEntryKeyword("Instruct *X"));
  EXPECT_FALSE(PpdIsEntryKeyword("Notes12"));
  EXPECT_TRUE(PpdIsEntryKeyword("EFGroupNameMore"));
  EXPECT_TRUE(PpdIsEntryKeyword("LXEntry"));
  EXPECT_TRUE(PpdIsEntryKeyword("JCLLXEntryPin\tx"));
  EXPECT_TRUE(PpdIsEntryKeyword("EF_ProPuncherDie"));
  EXPECT_FALSE(PpdIsEntryKeyword("EFAccountNumberX"));
  EXPECT_FALSE(PpdIsEntryKeyword(""));
  EXPECT_FALSE(PpdIsEntryKeyword(": Notes1"));
  EXPECT_FALSE(PpdIsEntryKeyword("notes1"));
}

}  // namespace
