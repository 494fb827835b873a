// Writing printcap files: the fixed layout read back byte for byte, the
// backup copy, atomic replacement, symbolic links and unwritable files.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness/sandbox.h"
#include "printcap_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;
using printcap_test::Describe;

namespace {

class PrintcapWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    dir_ = harness::ScratchDir("printcap");
  }
  void TearDown() override { PrintcapFree(); }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  std::string dir_;
};

// Files in the written layout come back byte for byte, includes and all.
TEST_F(PrintcapWriteTest, RoundTripIsByteExact) {
  const std::string inc2 = Path("inc2");
  const std::string inc1 = Path("inc1");
  const std::string main = Path("main");
  const std::string inc2_text = "deep:\\\n\t:sh:\n\n";
  const std::string inc1_text =
      "# included\n"
      "\ninclude " +
      inc2 +
      "\n\n"
      "lp2|Second Printer:\\\n\t:lp=|/usr/bin/x -a:\\\n\t:pw#80:\n\n";
  const std::string main_text =
      "# Printcap written by us\n"
      "#\n"
      "lp|ps|Main Printer:\\\n\t:sh:\\\n\t:mx#0:\\\n\t:sd=/var/spool/lpd/lp:\\\n"
      "\t:if=/opt/a\\:b:\\\n\t:rm=host@example:\n\n"
      "\ninclude " +
      inc1 +
      "\n\n"
      "\ninclude " +
      main +
      "\n\n"
      "bare:\n\n"
      "#trailing comment\n";
  harness::WriteFile(inc2, inc2_text);
  harness::WriteFile(inc1, inc1_text);
  harness::WriteFile(main, main_text);

  PrintcapRead(main.c_str(), kPrintcapEtcList, nullptr, nullptr);
  EXPECT_EQ(
      Describe(PrintcapFindFile(main.c_str())),
      "# Printcap written by us # lp|ps|Main Printer{sh;mx#0;sd=/var/spool/lpd/lp;if=/opt/a\\:b;"
      "rm=host@example} <" +
          inc1 + "> <" + main + "> bare{} #trailing comment");
  EXPECT_EQ(PrintcapWriteAll(), 3);
  EXPECT_EQ(harness::ReadFile(main), main_text);
  EXPECT_EQ(harness::ReadFile(inc1), inc1_text);
  EXPECT_EQ(harness::ReadFile(inc2), inc2_text);
  struct stat st {};
  ASSERT_EQ(stat(main.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The example of the layout: names, a boolean and a numeric capability.
TEST_F(PrintcapWriteTest, LayoutOfANewEntry) {
  std::string path = Path("printcap");
  PrintcapFile* f = PrintcapAddFile(path.c_str(), kPrintcapEtcList);
  PrintcapEntry* e = PrintcapNewEntry(f);
  ASSERT_EQ(PrintcapAddName(e, "lp", 0), 1);
  ASSERT_EQ(PrintcapAddName(e, "ps", 0), 1);
  PrintcapAddCapability(e, "sh", nullptr, 0);
  PrintcapAddCapability(e, "mx", "0", 1);
  PrintcapAddComment(f, "note");
  PrintcapAddInclude(f, "/x/y");
  // Readable by lpd whatever the writer's umask.
  mode_t mask = umask(077);
  EXPECT_EQ(PrintcapWrite(f), 1);
  umask(mask);
  EXPECT_EQ(harness::ReadFile(path), "lp|ps:\\\n\t:sh:\\\n\t:mx#0:\n\n#note\n\ninclude /x/y\n\n");
  EXPECT_FALSE(harness::FileExists(path + ".bak"));  // nothing was there before
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// LPRng's continuation style loses nothing when the file is written again,
// and what we write reads back to the same entries.
TEST_F(PrintcapWriteTest, LprngStyleSurvivesARewrite) {
  std::string path = Path("printcap");
  harness::WriteFile(path,
                     "lp\n  |local\n  :sd=/var/spool/lpd/lp\n  :lp=/dev/null\n  :sh\n"
                     "ps:mx#0:\n");
  PrintcapRead(path.c_str(), kPrintcapEtcList, nullptr, nullptr);
  std::string before = Describe(PrintcapEtcFirstFile());
  EXPECT_EQ(before, "lp|local{sd=/var/spool/lpd/lp;lp=/dev/null;sh} ps{mx#0}");
  ASSERT_EQ(PrintcapWriteAll(), 1);
  PrintcapClear();
  PrintcapRead(path.c_str(), kPrintcapEtcList, nullptr, nullptr);
  EXPECT_EQ(Describe(PrintcapEtcFirstFile()), before);
}

TEST_F(PrintcapWriteTest, KeepsBackupAndReplacesAtomically) {
  std::string path = Path("printcap");
  const std::string old_text = "lp:sh:\n\n\n";
  harness::WriteFile(path, old_text);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  PrintcapRead(path.c_str(), kPrintcapEtcList, nullptr, nullptr);
  PrintcapAddCapability(PrintcapFirstEntry(PrintcapEtcFirstFile()), "mx", "0", 1);
  EXPECT_EQ(PrintcapWriteAll(), 1);
  EXPECT_EQ(harness::ReadFile(path + ".bak"), old_text);
  EXPECT_EQ(harness::ReadFile(path), "lp:\\\n\t:sh:\\\n\t:mx#0:\n\n");
  // A new file took the old one's place by rename: a reader that had the old
  // file open keeps reading the complete old content.
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  // The file keeps its own mode: one only root may read is not opened up.
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  ASSERT_EQ(stat((path + ".bak").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  // No temporary file is left beside it.
  int entries = 0;
  for (const char* name : {"printcap", "printcap.bak"}) entries += harness::FileExists(Path(name));
  EXPECT_EQ(entries, 2);
  std::string listing;
  FILE* p = popen(("ls -A " + dir_).c_str(), "r");
  char buf[256];
  while (fgets(buf, sizeof buf, p)) listing += buf;
  pclose(p);
  EXPECT_EQ(listing, "printcap\nprintcap.bak\n");
}

TEST_F(PrintcapWriteTest, SymbolicLinkIsWrittenThrough) {
  std::string real_dir = harness::ScratchDir("printcap-real");
  std::string target = real_dir + "/printcap";
  std::string link = Path("printcap");
  harness::WriteFile(target, "lp:sh:\n");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  PrintcapRead(link.c_str(), kPrintcapEtcList, nullptr, nullptr);
  PrintcapAddName(PrintcapFirstEntry(PrintcapEtcFirstFile()), "alias", 0);
  EXPECT_EQ(PrintcapWriteAll(), 1);
  char buf[512] = {};
  ASSERT_GT(readlink(link.c_str(), buf, sizeof buf - 1), 0) << "the link was replaced";
  EXPECT_EQ(std::string(buf), target);
  EXPECT_EQ(harness::ReadFile(target), "lp|alias:\\\n\t:sh:\n\n");
  EXPECT_EQ(harness::ReadFile(link + ".bak"), "lp:sh:\n");
}

TEST_F(PrintcapWriteTest, UnwritableFileStopsTheWriteAndKeepsItsContent) {
  // main includes a file in a directory mounted read-only.
  std::string ro_dir = harness::ScratchDir("printcap-ro");
  std::string inc = ro_dir + "/inc";
  std::string after = Path("after");
  const std::string inc_text = "ro:sh:\n";
  harness::WriteFile(inc, inc_text);
  harness::WriteFile(after, "af:sh:\n");
  std::string main = Path("main");
  harness::WriteFile(main, "include " + inc + "\ninclude " + after + "\nmq:sh:\n");
  ASSERT_EQ(mount(ro_dir.c_str(), ro_dir.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount(nullptr, ro_dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
  PrintcapRead(main.c_str(), kPrintcapEtcList, nullptr, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(PrintcapWriteAll(), 1);  // main only; inc fails, after is not tried
  testing::internal::GetCapturedStderr();
  umount2(ro_dir.c_str(), MNT_DETACH);
  EXPECT_EQ(harness::ReadFile(inc), inc_text);
  EXPECT_EQ(harness::ReadFile(after), "af:sh:\n");
  EXPECT_TRUE(harness::FileExists(main + ".bak"));
}

// A write that fails half way (a full file system) leaves the old file whole.
TEST_F(PrintcapWriteTest, FullDiskKeepsTheOldFile) {
  std::string small = harness::ScratchDir("printcap-small");
  ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k"), 0);
  std::string path = small + "/printcap";
  const std::string old_text = "lp:sh:\n";
  harness::WriteFile(path, old_text);
  PrintcapRead(path.c_str(), kPrintcapEtcList, nullptr, nullptr);
  PrintcapEntry* e = PrintcapFirstEntry(PrintcapEtcFirstFile());
  for (int i = 0; i < 2000; i++)
    PrintcapAddCapability(e, ("c" + std::to_string(i)).c_str(), "0123456789", 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(PrintcapWriteAll(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(harness::ReadFile(path), old_text);
  EXPECT_EQ(harness::ReadFile(path + ".bak"), old_text);
  std::string listing;
  FILE* p = popen(("ls -A " + small).c_str(), "r");
  char buf[256];
  while (fgets(buf, sizeof buf, p)) listing += buf;
  pclose(p);
  EXPECT_EQ(listing, "printcap\nprintcap.bak\n");
  umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
