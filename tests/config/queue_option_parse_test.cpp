#include "config/queue_option_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "printsys/queue.h"
#include "printsys/queue_option_list.h"

namespace lumivex {
namespace {

using queue_test::Options;
using queue_test::OptionsOf;

TEST(ParseQueueOptions, WordsValuesQuotesAndBareBooleans) {
  const struct {
    const char* text;
    int bare_booleans;
    Options expected;
  } cases[] = {
      {"a=1 b='x y' c", 1, {{"a", "1"}, {"b", "x y"}, {"c", "true"}}},
      {"nocopies", 1, {{"copies", "false"}}},
      {"NoCollate duplex", 1, {{"Collate", "false"}, {"duplex", "true"}}},
      {"duplex", 0, {{"duplex", ""}}},
      {"  media=A4\t\tsides=two-sided-long-edge  ",
       1,
       {{"media", "A4"}, {"sides", "two-sided-long-edge"}}},
      {"title=\"annual report\" x=1", 1, {{"title", "annual report"}, {"x", "1"}}},
      {"note=a\\ b\\ c next=2", 1, {{"note", "a b c"}, {"next", "2"}}},
      {"path=C:\\dir x", 1, {{"path", "C:\\dir"}, {"x", "true"}}},
      {"open='no end here", 1, {{"open", "no end here"}}},
      {"a =5", 1, {{"a", "5"}}},
      {"a = 5", 1, {{"a", ""}, {"5", "true"}}},
      {"a= b", 1, {{"a", ""}, {"b", "true"}}},
      {"a=1 =2 b=3", 1, {{"a", "1"}}},
      {"=1", 1, {}},
      {"", 1, {}},
      {"   ", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Queue queue;
    EXPECT_EQ(ParseQueueOptions(&queue, c.text, 0, c.bare_booleans),
              static_cast<int>(c.expected.size()));
    EXPECT_EQ(OptionsOf(queue), c.expected);
  }
}

TEST(ParseQueueOptions, ALaterWordReplacesAnEarlierValue) {
  Queue queue;
  EXPECT_EQ(ParseQueueOptions(&queue, "duplex media=A4 noduplex", 0, 1), 3);
  EXPECT_EQ(OptionsOf(queue), (Options{{"duplex", "false"}, {"media", "A4"}}));
}

TEST(ParseQueueOptions, NothingWithoutQueueOrText) {
  Queue queue;
  EXPECT_EQ(ParseQueueOptions(nullptr, "a=1", 0, 1), 0);
  EXPECT_EQ(ParseQueueOptions(&queue, nullptr, 0, 1), 0);
  EXPECT_EQ(queue.option_count, 0);
}

TEST(ParseQueueOptionArgs, SumsOverTheTexts) {
  Queue queue;
  const char* texts[] = {"a=1 b", "c='3 4'", ""};
  EXPECT_EQ(ParseQueueOptionArgs(&queue, 3, texts, 1), 3);
  EXPECT_EQ(OptionsOf(queue), (Options{{"a", "1"}, {"b", "true"}, {"c", "3 4"}}));
  EXPECT_EQ(ParseQueueOptionArgs(&queue, 0, texts, 1), 0);
  EXPECT_EQ(ParseQueueOptionArgs(nullptr, 3, texts, 1), 0);
}

}  // namespace
}  // namespace lumivex
