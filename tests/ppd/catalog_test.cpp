// The PPD catalogue over a fixture install directory: header keywords,
// localized copies, gzip files, the sort order with the suite's maker last.
#include <sys/stat.h>
#include <unistd.h>

#include <cups/file.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "ppd/catalog.h"
#include "runtime/locale.h"
#include "runtime/settings.h"

using namespace lumivex;

namespace {

std::string Header(const std::string& maker, const std::string& nickname, int throughput,
                   const std::string& model = "") {
  std::string text = "*PPD-Adobe: \"4.3\"\n";
  if (!maker.empty()) text += "*Manufacturer: \"" + maker + "\"\n";
  text += "*NickName: \"" + nickname + "\"\n";
  text += "*ModelName: \"" + (model.empty() ? nickname : model) + "\"\n";
  text += "*Throughput: \"" + std::to_string(throughput) + "\"\n";
  return text;
}

void WriteFile(const std::string& path, const std::string& text, bool gzip = false) {
  cups_file_t* fp = cupsFileOpen(path.c_str(), gzip ? "w9" : "w");
  ASSERT_TRUE(fp) << path;
  cupsFileWrite(fp, text.data(), text.size());
  cupsFileClose(fp);
}

class CatalogTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    install_ = harness::ScratchDir("install");
    mkdir((install_ + "/ppd").c_str(), 0755);
    mkdir((install_ + "/ppd/C").c_str(), 0755);
    LoadSettings(install_.c_str(), kSettingsSystemOnly);
    PpdCatalogFree();
  }
  void TearDown() override { PpdCatalogFree(); }

  std::string C(const std::string& name) { return install_ + "/ppd/C/" + name; }

  std::vector<std::string> Nicknames() {
    std::vector<std::string> names;
    for (PpdCatalogEntry* e = PpdCatalogFirst(); e; e = PpdCatalogNext())
      names.push_back(e->nickname);
    return names;
  }

  std::string install_;
};

TEST_F(CatalogTest, SortsByMakerWithTheOwnMakerLastThenThroughputThenNickname) {
  WriteFile(C("a.ppd"), Header("Beta", "Beta One", 5));
  WriteFile(C("b.ppd"), Header("Tessarin, Inc.", "Own", 99));
  WriteFile(C("c.ppd"), Header("alpha", "Alpha Slow", 10));
  WriteFile(C("d.ppd"), Header("ALPHA", "Alpha Fast", 20), true);  // gzip-compressed
  WriteFile(C("e.ppd"), Header("beta", "Zeta", 5));
  WriteFile(C("f.ppd"), Header("beta", "alpha lower", 5));
  WriteFile(C("g.ppd"), Header("", "No Maker", 50));
  WriteFile(C("notes.txt"), Header("Aaa", "Not A PPD", 1));
  EXPECT_EQ(Nicknames(), (std::vector<std::string>{"Alpha Fast", "Alpha Slow", "Beta One", "Zeta",
                                                   "alpha lower", "Own", "No Maker"}));
  PpdCatalogEntry* fast = PpdCatalogFindModel("Alpha Fast");
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->path, C("d.ppd"));
  EXPECT_EQ(fast->throughput, 20);
  EXPECT_EQ(PpdCatalogFindModel("alpha fast"), nullptr);
  EXPECT_EQ(PpdCatalogNext(), nullptr);

  // Freed (twice) and built again from what is there now.
  PpdCatalogFree();
  PpdCatalogFree();
  unlink(C("a.ppd").c_str());
  EXPECT_EQ(Nicknames().size(), 6u);
}

// The empty model name finds the first file read without a ModelName line,
// never a file that could not be read at all.
TEST_F(CatalogTest, EmptyModelNameFindsTheFirstFileWithoutOne) {
  ASSERT_EQ(mkfifo(C("a.ppd").c_str(), 0644), 0);
  WriteFile(C("b.ppd"), Header("Acme", "Named", 5));
  WriteFile(C("c.ppd"), "*PPD-Adobe: \"4.3\"\n*Manufacturer: \"Acme\"\n*NickName: \"No Model\"\n");
  WriteFile(C("d.ppd"), "*PPD-Adobe: \"4.3\"\n*NickName: \"No Maker Either\"\n");
  harness::MessageCapture capture;
  PpdCatalogEntry* entry = PpdCatalogFindModel("");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->path, C("c.ppd"));
  EXPECT_EQ(entry->nickname, "No Model");
}

TEST_F(CatalogTest, EmptyOrMissingDirectoryGivesNoCatalogue) {
  harness::MessageCapture capture;
  EXPECT_EQ(PpdCatalogFirst(), nullptr);
  EXPECT_EQ(PpdCatalogNext(), nullptr);
  EXPECT_EQ(PpdCatalogFindModel("x"), nullptr);
  rmdir(C("").c_str());
  EXPECT_EQ(PpdCatalogFirst(), nullptr);
  EXPECT_TRUE(capture.messages().empty());
}

TEST_F(CatalogTest, HeaderFieldsAndDefaults) {
  WriteFile(C("full.ppd"),
            "*PPD-Adobe: \"4.3\"\r\n*NickName: \"Full \"Quoted\" Name\" trailing\r\n"
            "*Manufacturer:\t\"ACME\"\r\n*LumivexLanguage: \"PCL\"\r\n*LumivexMIB: \"MFG:ACME\"\r\n"
            "*LumivexMIBModelName: \"Full\"\r\n*LumivexMibModelName: \"parser's form\"\r\n"
            "*LumivexPriority: \"30 (high)\"\r\n*Throughput: \"99999999999\"\r\n"
            "*LumivexNoSeparateJobs: \"True\"\r\n*ModelName: \"\"\r\n");
  PpdCatalogEntry entry;
  ASSERT_EQ(PpdCatalogReadEntry(C("full.ppd").c_str(), &entry), &entry);
  EXPECT_EQ(entry.nickname, "Full \"Quoted\" Name");
  EXPECT_EQ(entry.manufacturer.value_or("(none)"), "ACME");
  EXPECT_EQ(entry.language, "PCL");
  EXPECT_EQ(entry.mib, "MFG:ACME");
  EXPECT_EQ(entry.mib_model_name, "Full");
  EXPECT_EQ(entry.priority, 30);
  EXPECT_EQ(entry.throughput, INT_MAX);
  EXPECT_EQ(entry.no_separate_jobs, 1);
  EXPECT_EQ(entry.model_name, "");

  WriteFile(C("end.ppd"), "*PPD-Adobe: \"4.3\"\n*%LumivexEnd\n*NickName: \"Late\"\n");
  ASSERT_TRUE(PpdCatalogReadEntry(C("end.ppd").c_str(), &entry));
  EXPECT_EQ(entry.nickname, "");
  EXPECT_EQ(entry.language, "PS");
  EXPECT_EQ(entry.mib, "standard");
  EXPECT_FALSE(entry.manufacturer);

  // Nine matching lines end the reading; a line is cut at 511 characters.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "*NickName: \"n" + std::to_string(i) + "\"\n";
  WriteFile(C("nine.ppd"), nine + "*Manufacturer: \"Late\"\n");
  ASSERT_TRUE(PpdCatalogReadEntry(C("nine.ppd").c_str(), &entry));
  EXPECT_EQ(entry.nickname, "n8");
  EXPECT_FALSE(entry.manufacturer);
  WriteFile(C("long.ppd"), "*NickName: \"" + std::string(600, 'x') + "\"\n*ModelName: \"M\"\n");
  ASSERT_TRUE(PpdCatalogReadEntry(C("long.ppd").c_str(), &entry));
  EXPECT_EQ(entry.nickname, "");
  EXPECT_EQ(entry.model_name, "M");
}

TEST_F(CatalogTest, StaticEntryAndUnreadableFiles) {
  WriteFile(C("one.ppd"), Header("A", "One", 1));
  WriteFile(C("two.ppd"), Header("B", "Two", 2));
  PpdCatalogEntry* first = PpdCatalogReadEntry(C("one.ppd").c_str(), nullptr);
  PpdCatalogEntry* second = PpdCatalogReadEntry(C("two.ppd").c_str(), nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->nickname, "Two");
  PpdCatalogFreeStaticEntry();
  EXPECT_EQ(second->nickname, "");

  harness::MessageCapture capture;
  EXPECT_EQ(PpdCatalogReadEntry(C("missing.ppd").c_str(), nullptr), nullptr);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Error trying to open " + C("missing.ppd")});
  // A FIFO or a directory named like a PPD never blocks or counts as one.
  ASSERT_EQ(mkfifo(C("fifo.ppd").c_str(), 0644), 0);
  mkdir(C("dir.ppd").c_str(), 0755);
  PpdCatalogEntry entry;
  EXPECT_EQ(PpdCatalogReadEntry(C("fifo.ppd").c_str(), &entry), nullptr);
  EXPECT_EQ(entry.path, "");
  EXPECT_FALSE(entry.manufacturer);
  std::vector<std::string> names = Nicknames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "One");
  EXPECT_EQ(names[1], "Two");
}

// The order is a strict weak ordering also with entries that lack a
// manufacturer, and with extreme throughputs.
TEST(CatalogCompare, IsAStrictWeakOrdering) {
  std::vector<PpdCatalogEntry> entries(8);
  entries[0].manufacturer = "Beta";
  entries[1].manufacturer = "alpha";
  entries[2].manufacturer = "Tessarin, Inc.";
  entries[3].manufacturer = "tessarin, inc.";
  entries[4].manufacturer = "ALPHA";
  entries[4].throughput = INT_MIN;
  entries[5].manufacturer = "alpha";
  entries[5].throughput = INT_MAX;
  entries[6].nickname = "no maker";
  entries[7].manufacturer = "alpha";
  entries[7].nickname = "B";
  auto less = [](const PpdCatalogEntry& a, const PpdCatalogEntry& b) {
    return PpdCatalogCompare(a, b) < 0;
  };
  auto equivalent = [&](const PpdCatalogEntry& a, const PpdCatalogEntry& b) {
    return !less(a, b) && !less(b, a);
  };
  for (const auto& a : entries) {
    EXPECT_FALSE(less(a, a));
    for (const auto& b : entries) {
      EXPECT_EQ(PpdCatalogCompare(a, b), -PpdCatalogCompare(b, a));
      for (const auto& c : entries) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c));
        }
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c));
        }
      }
    }
  }
  EXPECT_TRUE(less(entries[5], entries[4]));  // the faster first
  EXPECT_TRUE(less(entries[0], entries[2]));  // the own maker last
  EXPECT_TRUE(less(entries[2], entries[6]));  // then those without a maker
}

// The localized copy is read when the language has one.
TEST(CatalogLanguage, ReadsTheLocalizedCopy) {
  REQUIRE_SANDBOX();
  std::string install = harness::ScratchDir("install");
  for (const char* dir : {"/ppd", "/ppd/C", "/ppd/de"}) mkdir((install + dir).c_str(), 0755);
  WriteFile(install + "/ppd/C/x.ppd", Header("ACME", "English", 1));
  WriteFile(install + "/ppd/de/x.ppd", Header("ACME", "Deutsch", 1), true);
  WriteFile(install + "/ppd/C/y.ppd", Header("ACME", "Only English", 1));
  int status = harness::RunInChild([&] {
    setenv("LANG", "de", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    LoadSettings(install.c_str(), kSettingsSystemOnly);
    InitLocale("ppd");
    if (std::string(GetLanguage()) != "de") return 2;
    PpdCatalogEntry* first = PpdCatalogFirst();
    PpdCatalogEntry* second = PpdCatalogNext();
    if (!first || !second || PpdCatalogNext()) return 3;
    if (first->nickname != "Deutsch" || first->path != install + "/ppd/de/x.ppd") return 4;
    if (second->nickname != "Only English" || second->path != install + "/ppd/C/y.ppd") return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
