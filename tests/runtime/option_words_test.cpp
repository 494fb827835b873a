#include "runtime/option_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumivex {
namespace {

// "name=value" or the bare name, for each word of the text.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  const char* p = text;
  while (std::optional<OptionWord> word = ReadOptionWord(p))
    words.push_back(word->value ? word->name + "=" + *word->value : word->name);
  return words;
}

TEST(OptionWords, EveryValueWrittenReadsBackAsItself) {
  for (const std::string value :
       {"plain", "", "two words", "it's \"draft\" raw 'x", "C:\\dir\\", "\\'", "a=b", "{x}",
        "tab\there", "'", "\"", "\\", "r\xe9sum\xe9 100%"}) {
    SCOPED_TRACE(value);
    const std::string word = OptionWordText("n", value);
    EXPECT_EQ(OptionWordProblem(word), nullptr) << word;
    EXPECT_EQ(Words((word + " next").c_str()), (std::vector<std::string>{"n=" + value, "next"}))
        << word;
  }
  EXPECT_EQ(Words(BareOptionWord("nocollate").c_str()), std::vector<std::string>{"nocollate"});
}

// An option's word reads back under its own name: a value, empty or blank
// too, always follows "="; a bare name is left only for an option without
// one, and one that a reader would take as "no" before another name gets
// the "true" a bare name stands for.
TEST(OptionWords, EveryOptionIsWrittenUnderItsOwnName) {
  const struct {
    const char* name;
    std::optional<std::string> value;
    const char* word;
    const char* read;  // as Words shows it
  } cases[] = {
      {"note", "", "note=", "note="},
      {"note", " ", "note=' '", "note= "},
      {"note", "\t", "note='\t'", "note=\t"},
      {"note", "x", "note=x", "note=x"},
      {"collate", std::nullopt, "collate", "collate"},
      {"note", std::nullopt, "note=true", "note=true"},
      {"NOne", std::nullopt, "NOne=true", "NOne=true"},
      {"no", std::nullopt, "no=true", "no=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string word = OptionWordFor(c.name, c.value);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(OptionWordProblem(word), nullptr);
    EXPECT_EQ(Words(word.c_str()), std::vector<std::string>{c.read});
  }
}

// Texts that writers before the escapes wrote read as they always did.
TEST(OptionWords, OlderTextsReadAsBefore) {
  EXPECT_EQ(Words("a=1 b='x y' c \"d\"=e f=\"q'r\" g=x\\ y h='a\\b' i=C:\\dir j='open"),
            (std::vector<std::string>{"a=1", "b=x y", "c", "\"d\"=e", "f=q'r", "g=x y", "h=a\\b",
                                      "i=C:\\dir", "j=open"}));
  EXPECT_EQ(Words("=x a=1"), std::vector<std::string>{});
}

TEST(OptionWords, WordsThatWouldReadAsOtherOptionsAreRefused) {
  const struct {
    std::string word;
    const char* problem;
  } cases[] = {
      {"media=A4\nMroot", "a line end"},
      {"media=A4\r", "a line end"},
      {std::string("a=b\0c", 5), "a NUL byte"},
      {"a=\x1b", "a control character"},
      {"", "no name"},
      {"=x", "no name"},
      {" a=1", "no name"},
      {"a b=c", "more than one word"},
      {"page-label=Draft copy", "more than one word"},
      {"a=b=c", "a form that reads back as another option"},
      {BareOptionWord("a=b"), "no name"},
      {"a='x", "a form that reads back as another option"},
      {"a=x\\ y", "a form that reads back as another option"},
      {"nocollate", "a bare name read as another option"},
      {"No", "a bare name read as another option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const char* problem = OptionWordProblem(c.word);
    EXPECT_STREQ(problem ? problem : "(none)", c.problem);
  }
}

}  // namespace
}  // namespace lumivex
