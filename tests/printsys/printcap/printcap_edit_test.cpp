// Editing the model: names, entries moved and deleted, capabilities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/sandbox.h"
#include "printcap_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;
using printcap_test::Describe;
using printcap_test::MessageCapture;

namespace {

class PrintcapEdit : public ::testing::Test {
 protected:
  void TearDown() override { PrintcapFree(); }
};

TEST_F(PrintcapEdit, Names) {
  MessageCapture capture;
  PrintcapFile* f = PrintcapAddFile("/nowhere/printcap", kPrintcapEtcList);
  PrintcapEntry* e = PrintcapNewEntry(f);
  EXPECT_EQ(PrintcapAddName(e, "b", 1), 1);  // in front of nothing: the only name
  EXPECT_EQ(PrintcapAddName(e, "a", 1), 1);
  EXPECT_EQ(PrintcapAddName(e, "c", 0), 1);
  EXPECT_EQ(PrintcapAddName(e, "a", 0), 1);  // already there: nothing changes
  EXPECT_EQ(PrintcapNameCount(e), 3);
  EXPECT_STREQ(PrintcapFirstName(e), "a");
  EXPECT_TRUE(capture.messages().empty());
  for (const char* bad : {"x|y", "x*", "x:y", "x\\y", "x#1", ""}) {
    EXPECT_FALSE(PrintcapValidName(bad)) << bad;
    EXPECT_EQ(PrintcapAddName(e, bad, 0), 0) << bad;
    EXPECT_EQ(PrintcapRenameName(e, "c", bad), 0) << bad;
  }
  EXPECT_EQ(capture.messages().size(), 12u);
  EXPECT_EQ(capture.messages()[0], "Invalid characters in queue name.");
  EXPECT_EQ(PrintcapRenameName(e, "c", "d"), 1);
  EXPECT_EQ(PrintcapRenameName(e, "zz", "d"), 0);
  EXPECT_EQ(PrintcapRemoveName(e, "a"), 1);
  EXPECT_EQ(PrintcapRemoveName(e, "a"), 0);
  PrintcapEntry* other = PrintcapNewEntry(f);
  PrintcapAddName(other, "o", 0);
  EXPECT_EQ(PrintcapMoveName(e, "d", other), 1);
  EXPECT_EQ(PrintcapMoveName(e, "d", other), 0);
  EXPECT_EQ(Describe(f), "b{} o|d{}");
  EXPECT_EQ(PrintcapAddName(nullptr, "x", 0), 0);
  EXPECT_EQ(PrintcapNameCount(nullptr), 0);
  EXPECT_EQ(PrintcapFirstName(nullptr), nullptr);
}

TEST_F(PrintcapEdit, EntriesMoveAndDeleteKeepingFilesWellFormed) {
  PrintcapFile* a = PrintcapAddFile("/nowhere/a", kPrintcapEtcList);
  PrintcapFile* b = PrintcapAddFile("/nowhere/b", kPrintcapEtcList);
  EXPECT_EQ(PrintcapAddFile("/nowhere/a", kPrintcapSelectedList), nullptr);
  PrintcapAddComment(b, "c");
  PrintcapEntry* x = PrintcapNewEntry(a);
  PrintcapAddName(x, "x", 0);
  PrintcapEntry* y = PrintcapNewEntry(a);
  PrintcapAddName(y, "y", 0);
  EXPECT_EQ(PrintcapEntryCount(a), 2);
  // The last entry moves to the front of the other file, before its comment.
  PrintcapMoveEntry(y, b);
  EXPECT_EQ(PrintcapEntryFile(y), b);
  EXPECT_EQ(PrintcapEntryCount(a), 1);
  EXPECT_EQ(PrintcapEntryCount(b), 1);
  EXPECT_EQ(Describe(b), "y{} #c");
  // a's list is still sound: new items go after x.
  PrintcapAddComment(a, "after");
  EXPECT_EQ(Describe(a), "x{} #after");
  // Moving within its own file puts the entry first.
  PrintcapEntry* z = PrintcapNewEntry(a);
  PrintcapAddName(z, "z", 0);
  PrintcapMoveEntry(z, a);
  EXPECT_EQ(Describe(a), "z{} x{} #after");
  EXPECT_EQ(PrintcapFirstEntry(a), z);
  EXPECT_EQ(PrintcapNextEntry(z), x);
  EXPECT_EQ(PrintcapNextEntry(x), nullptr);
  EXPECT_EQ(PrintcapFindEntryByName(a, "x"), x);
  EXPECT_EQ(PrintcapFindEntryByName(a, "X"), nullptr);
  PrintcapDeleteEntry(x);
  PrintcapDeleteEntry(nullptr);
  EXPECT_EQ(Describe(a), "z{} #after");
  EXPECT_EQ(PrintcapEntryCount(a), 1);
  PrintcapDeleteEntry(z);
  EXPECT_EQ(PrintcapFirstEntry(a), nullptr);
  PrintcapAddComment(a, "end");
  EXPECT_EQ(Describe(a), "#after #end");
  EXPECT_EQ(PrintcapEntryCount(nullptr), 0);
}

TEST_F(PrintcapEdit, Capabilities) {
  PrintcapFile* f = PrintcapAddFile("/nowhere/a", kPrintcapEtcList);
  PrintcapEntry* e = PrintcapNewEntry(f);
  PrintcapAddName(e, "lp", 0);
  PrintcapAddCapability(e, "sd", "/x", 0);
  PrintcapAddCapability(e, "mx", "0", 1);
  PrintcapAddCapability(e, "sd", "/second", 0);
  EXPECT_EQ(*PrintcapFindCapability(e, "sd")->value, "/x");
  EXPECT_EQ(PrintcapFindCapability(e, "mx")->flags, kPrintcapNumeric);
  EXPECT_EQ(PrintcapFindCapability(e, "SD"), nullptr);
  EXPECT_EQ(PrintcapFindCapability(nullptr, "sd"), nullptr);
  EXPECT_EQ(PrintcapFirstCapability(e)->name, "sd");
  PrintcapFreeCapabilities(e);
  EXPECT_EQ(PrintcapFirstCapability(e), nullptr);
  EXPECT_EQ(PrintcapGetEntryData(nullptr), nullptr);
}

}  // namespace
