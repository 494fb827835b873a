#include "config/global_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/scramble.h"
#include "printsys/test_driver.h"

namespace lumivex {
namespace {

using testing_driver::ChildNamed;
using testing_driver::DocText;
using testing_driver::ParseXml;
using testing_driver::RootOf;
using testing_driver::TestDriver;

class GlobalOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_driver::ResetConfigState();
    InstallPrintSystemForTesting(2, &driver_);
  }
  void TearDown() override { testing_driver::ResetConfigState(); }
  void Select() {
    SelectPrintSystem(2);
    driver_.calls.clear();
  }
  TestDriver driver_{2, "LPRng"};
};

TEST_F(GlobalOptionsTest, LoadingHandsEveryOptionToTheDriverInDocumentOrder) {
  Select();
  std::string secret = *ScrambleValue("s3cret", "password");
  XmlDoc global = ParseXml(
      "<lumivex system=\"lprng\">"
      "<option name=\"address\" value=\"10.0.0.1\"/>"
      "<printer queue=\"x\" ppd=\"a.ppd\"><option name=\"inner\" value=\"no\"/></printer>"
      "<option value=\"nameless\"/>"
      "<option name=\"password\" encvalue=\"" +
      secret +
      "\" value=\"ignored\"/>"
      "<option name=\"hold-restart\"/>"
      "<Option name=\"wrong-case\" value=\"1\"/>"
      "<option name=\"port\" value=\"631\"/>"
      "</lumivex>");
  LoadGlobalOptions(global.get());
  EXPECT_EQ(driver_.calls,
            (std::vector<std::string>{"SetOption address=10.0.0.1", "SetOption password=s3cret",
                                      "SetOption hold-restart=(none)", "SetOption port=631"}));

  // A user's option of the same name replaces the global one in memory.
  XmlDoc user = ParseXml("<lumivex><option name=\"port\" value=\"8631\"/></lumivex>");
  LoadGlobalOptions(user.get());
  EXPECT_STREQ(GetGlobalOption("port"), "8631");
  EXPECT_STREQ(GetGlobalOption("password"), "s3cret");
  EXPECT_EQ(GetGlobalOption("hold-restart"), nullptr);
  EXPECT_EQ(GetGlobalOption("PORT"), nullptr);  // names are exact
  int entries = 0;
  for (const GlobalOption* option = FirstGlobalOption(); option; option = option->next.get())
    ++entries;
  EXPECT_EQ(entries, 4);  // names stay unique
  LoadGlobalOptions(nullptr);
}

// Many options, names repeated: one entry per name, newest first, the last
// value wins; freeing the list forgets every name.
TEST_F(GlobalOptionsTest, ManyOptionsKeepOneEntryPerNameUntilFreed) {
  Select();
  constexpr int kNames = 2000;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kNames; ++i) {
      std::string name = "option-with-a-long-name-" + std::to_string(i);
      ApplyGlobalOption(name.c_str(), (name + "/" + std::to_string(round)).c_str());
    }
  int entries = 0;
  for (const GlobalOption* option = FirstGlobalOption(); option; option = option->next.get()) {
    EXPECT_EQ(option->name, "option-with-a-long-name-" + std::to_string(kNames - 1 - entries));
    ++entries;
  }
  EXPECT_EQ(entries, kNames);
  EXPECT_STREQ(GetGlobalOption("option-with-a-long-name-7"), "option-with-a-long-name-7/1");
  EXPECT_EQ(GetGlobalOption("option-with-a-long-name-"), nullptr);
  FreeGlobalOptions();
  EXPECT_EQ(GetGlobalOption("option-with-a-long-name-7"), nullptr);
  ApplyGlobalOption("option-with-a-long-name-7", "again");
  EXPECT_STREQ(GetGlobalOption("option-with-a-long-name-7"), "again");
  EXPECT_EQ(FirstGlobalOption()->next, nullptr);
}

TEST_F(GlobalOptionsTest, StoredValueComesFromTheGlobalDocument) {
  SetGlobalConfig(
      ParseXml("<lumivex>"
               "<OPTION name=\"a\" value=\"from-upper-case\"/>"
               "<option name=\"b\" encvalue=\"aaaa\"/>"
               "<option name=\"c\" value=\"3\"/>"
               "</lumivex>"));
  EXPECT_EQ(GetStoredGlobalOption("a"), std::string("from-upper-case"));
  EXPECT_EQ(GetStoredGlobalOption("b"), std::nullopt);  // encvalue is not read
  EXPECT_EQ(GetStoredGlobalOption("c"), std::string("3"));
  EXPECT_EQ(GetStoredGlobalOption("C"), std::nullopt);
  EXPECT_EQ(GetStoredGlobalOption(nullptr), std::nullopt);
}

// Whichever form is written last is what the next load reads.
TEST_F(GlobalOptionsTest, StoringOneFormRemovesTheOther) {
  XmlDoc doc = ParseXml(
      "<lumivex>"
      "<option name=\"pw\" encvalue=\"" +
      *ScrambleValue("old", "pw") +
      "\"/>"
      "<option name=\"host\" value=\"old\"/>"
      "</lumivex>");
  xmlNodePtr root = RootOf(doc.get());
  EXPECT_EQ(SetOptionElement(root, "pw", "new", 0), 1);
  EXPECT_EQ(SetOptionElement(root, "host", "new", 1), 1);
  EXPECT_EQ(SetOptionElement(root, "fresh", "v", 0), 1);
  EXPECT_EQ(SetOptionElement(root, "fresh-secret", "v", 1), 1);
  EXPECT_EQ(DocText(doc.get()),
            "<?xml version=\"1.0\"?>\n"
            "<lumivex>\n"
            "  <option name=\"pw\" value=\"new\"/>\n"
            "  <option name=\"host\" encvalue=\"" +
                *ScrambleValue("new", "host") +
                "\"/>\n"
                "  <option name=\"fresh\" value=\"v\"/>\n"
                "  <option name=\"fresh-secret\" encvalue=\"" +
                *ScrambleValue("v", "fresh-secret") +
                "\"/>\n"
                "</lumivex>\n");
  Select();
  LoadGlobalOptions(doc.get());
  EXPECT_STREQ(GetGlobalOption("pw"), "new");
  EXPECT_STREQ(GetGlobalOption("host"), "new");
  EXPECT_EQ(SetOptionElement(nullptr, "a", "b", 0), 0);
}

TEST_F(GlobalOptionsTest, RemovingTakesTheFirstExactMatch) {
  XmlDoc doc = ParseXml(
      "<lumivex><Option name=\"a\"/><option name=\"a\" value=\"1\"/>"
      "<option name=\"a\" value=\"2\"/></lumivex>");
  xmlNodePtr root = RootOf(doc.get());
  EXPECT_EQ(RemoveOptionElement(root, "a"), 1);
  EXPECT_EQ(DocText(doc.get()),
            "<?xml version=\"1.0\"?>\n<lumivex>\n  <Option name=\"a\"/>\n"
            "  <option name=\"a\" value=\"2\"/>\n</lumivex>\n");
  EXPECT_EQ(RemoveOptionElement(root, "b"), 0);
  EXPECT_EQ(RemoveOptionElement(nullptr, "a"), 0);
  EXPECT_EQ(RemoveOptionElement(root, nullptr), 0);
}

TEST_F(GlobalOptionsTest, SetGlobalOptionWithAndWithoutADriver) {
  SetGlobalConfig(ParseXml("<lumivex system=\"lprng\"/>"));
  // No driver: the document changes, memory does not.
  EXPECT_EQ(SetGlobalOption("address", "h1", 0), 1);
  EXPECT_EQ(GlobalConfigChanged(), 1);
  EXPECT_EQ(GetGlobalOption("address"), nullptr);
  EXPECT_TRUE(driver_.calls.empty());

  Select();
  SetGlobalConfigChanged(0);
  EXPECT_EQ(SetGlobalOption("address", "h2", 0), 1);
  EXPECT_EQ(GlobalConfigChanged(), 1);
  EXPECT_STREQ(GetGlobalOption("address"), "h2");
  EXPECT_EQ(driver_.calls, std::vector<std::string>{"SetOption address=h2"});
  EXPECT_EQ(GetStoredGlobalOption("address"), std::string("h2"));

  // Without a document nothing is stored and no flag is set.
  SetGlobalConfig(nullptr);
  SetGlobalConfigChanged(0);
  EXPECT_EQ(SetGlobalOption("address", "h3", 0), 0);
  EXPECT_EQ(GlobalConfigChanged(), 0);
}

TEST_F(GlobalOptionsTest, SetUserGlobalOptionNeedsNoDriver) {
  // No per-user document: applied only.
  EXPECT_EQ(SetUserGlobalOption("use-j", "1", 1, 0), 1);
  EXPECT_TRUE(driver_.calls.empty());  // not selected, never called
  EXPECT_EQ(GetGlobalOption("use-j"), nullptr);

  SetUserConfig(ParseXml("<lumivex version=\"2.5.6\"/>"));
  EXPECT_EQ(SetUserGlobalOption("use-j", "1", 0, 0), 1);  // store 0
  EXPECT_EQ(UserConfigChanged(), 0);
  EXPECT_EQ(SetUserGlobalOption("use-j", "1", 1, 0), 1);
  EXPECT_EQ(UserConfigChanged(), 1);
  EXPECT_TRUE(driver_.calls.empty());

  Select();
  EXPECT_EQ(SetUserGlobalOption("nmblookup", "/bin/nmb", 1, 1), 1);
  EXPECT_EQ(driver_.calls, std::vector<std::string>{"SetOption nmblookup=/bin/nmb"});
  EXPECT_EQ(DocText(UserConfig()),
            "<?xml version=\"1.0\"?>\n<lumivex version=\"2.5.6\">\n"
            "  <option name=\"use-j\" value=\"1\"/>\n"
            "  <option name=\"nmblookup\" encvalue=\"" +
                *ScrambleValue("/bin/nmb", "nmblookup") + "\"/>\n</lumivex>\n");
}

}  // namespace
}  // namespace lumivex
