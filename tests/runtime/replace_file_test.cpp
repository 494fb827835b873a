// Whole-file replacement: the old content or the new, never a mix, and
// links are written through rather than replaced, unless someone else could
// have placed them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/replace_file.h"

namespace {

using lumivex::ReplaceFile;
using lumivex::ReplaceFileContent;

int EntriesIn(const std::string& dir) {
  int count = 0;
  DIR* listing = opendir(dir.c_str());
  while (dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.' || std::string(entry->d_name).size() > 2) ++count;
  closedir(listing);
  return count;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(ReplaceFile, NewAndExistingFilesKeepTheirModeAndLeaveNoTemporaryFile) {
  REQUIRE_SANDBOX();
  std::string dir = harness::ScratchDir("replace");
  std::string path = dir + "/printcap";
  ASSERT_TRUE(ReplaceFileContent(path, "one\n"));
  EXPECT_EQ(harness::ReadFile(path), "one\n");
  EXPECT_EQ(ModeOf(path), 0666u & ~umask(022));

  chmod(path.c_str(), 0600);
  ASSERT_TRUE(ReplaceFileContent(path, "two\n"));
  EXPECT_EQ(harness::ReadFile(path), "two\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(ReplaceFile, AFailedWriteKeepsTheOldContent) {
  REQUIRE_SANDBOX();
  std::string dir = harness::ScratchDir("replace");
  std::string path = dir + "/file";
  harness::WriteFile(path, "old\n");
  EXPECT_FALSE(ReplaceFile(
      path, [](int fd, const std::string&) { return write(fd, "partial", 7) == 7 && false; }));
  EXPECT_EQ(harness::ReadFile(path), "old\n");
  EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(ReplaceFile, LinksAreWrittenThroughAndDanglingOnesRefused) {
  REQUIRE_SANDBOX();
  std::string dir = harness::ScratchDir("replace");
  harness::WriteFile(dir + "/real", "old\n");
  ASSERT_EQ(symlink("real", (dir + "/link").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContent(dir + "/link", "new\n"));
  struct stat info {};
  ASSERT_EQ(lstat((dir + "/link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(harness::ReadFile(dir + "/real"), "new\n");

  ASSERT_EQ(symlink("missing", (dir + "/dangling").c_str()), 0);
  EXPECT_FALSE(ReplaceFileContent(dir + "/dangling", "x"));
  EXPECT_FALSE(harness::FileExists(dir + "/missing"));

  mkdir((dir + "/sub").c_str(), 0755);
  errno = 0;
  EXPECT_FALSE(ReplaceFileContent(dir + "/sub", "x"));
  EXPECT_EQ(errno, EISDIR);
}

// In a directory that another user can write, a link at the name may be
// theirs: it is never written through, and a file of theirs at the name
// hands neither owner nor mode to the new content. Where only root can
// change the names, root's links are written through as before.
TEST(ReplaceFile, LinksAndFilesOthersCouldHavePlacedAreNeverWrittenThrough) {
  REQUIRE_SANDBOX();
  const std::string outside = harness::ScratchDir("outside");
  struct Case {
    const char* what;
    mode_t dir_mode;
    uid_t dir_owner;
    bool link;        // a link at the name, else a file
    uid_t placed_by;  // the link's or the file's owner
    bool written_through;
  };
  const Case cases[] = {
      {"another's link in another's directory", 02775, harness::kNobodyUid, true,
       harness::kNobodyUid, false},
      {"root's link in a directory another can write", 0777, 0, true, 0, false},
      {"another's link in a sticky directory", 01777, 0, true, harness::kNobodyUid, false},
      {"root's link in a sticky directory", 01777, 0, true, 0, true},
      {"root's link in root's directory", 0755, 0, true, 0, true},
      {"another's file in another's directory", 02775, harness::kNobodyUid, false,
       harness::kNobodyUid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string secret = outside + "/secret";
    harness::WriteFile(secret, "secret\n", 0600);
    const std::string dir = harness::ScratchDir("placed");
    ASSERT_EQ(chown(dir.c_str(), c.dir_owner, c.dir_owner), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    const std::string path = dir + "/file";
    if (c.link) {
      ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0);
    } else {
      harness::WriteFile(path, "theirs\n", 0666);
    }
    ASSERT_EQ(lchown(path.c_str(), c.placed_by, c.placed_by), 0);
    errno = 0;
    const bool ok = ReplaceFileContent(path, "new\n");
    struct stat info {};
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);
    if (c.link) {
      EXPECT_EQ(ok, c.written_through);
      if (!ok) {
        EXPECT_EQ(errno, ELOOP);
      }
      EXPECT_EQ(harness::ReadFile(secret), c.written_through ? "new\n" : "secret\n");
    } else {
      EXPECT_TRUE(ok);
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, 0u);
      EXPECT_EQ(info.st_mode & 07777, 0666u & ~umask(022));
      EXPECT_EQ(harness::ReadFile(path), "new\n");
    }
  }
}

// A writable file in a directory that refuses the temporary file is
// rewritten in place; a failed rewrite puts the old content back and fails.
TEST(ReplaceFile, WritableFileInAClosedDirectoryIsRewrittenInPlace) {
  REQUIRE_SANDBOX();
  std::string dir = harness::ScratchDir("closed");  // 0755, root's
  std::string path = dir + "/file";
  harness::WriteFile(path, "old content\n", 0666);
  struct Case {
    const char* name;
    std::string content;
    bool ok;
    const char* after;
  };
  const Case cases[] = {
      {"written", "new\n", true, "new\n"},
      {"too big for the file size limit", std::string(8192, 'x'), false, "new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = c.content;
    int status = harness::RunInChild(
        [&] {
          struct rlimit limit = {4096, 4096};
          signal(SIGXFSZ, SIG_IGN);
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
          errno = 0;
          bool ok = ReplaceFileContent(path, content);
          if (!ok && errno == 0) return 8;
          return ok ? 0 : 1;
        },
        true);
    EXPECT_EQ(status, c.ok ? 0 : 1);
    EXPECT_EQ(harness::ReadFile(path), c.after);
    EXPECT_EQ(ModeOf(path), 0666u);
    EXPECT_EQ(EntriesIn(dir), 1);
  }
  // A file that is not writable stays refused.
  chmod(path.c_str(), 0644);
  EXPECT_EQ(harness::RunInChild([&] { return ReplaceFileContent(path, "x") ? 0 : 1; }, true), 1);
  EXPECT_EQ(harness::ReadFile(path), "new\n");
}

}  // namespace

namespace {

// A file is replaced only while it holds what the caller expects, whether
// renamed over or, in a directory the caller cannot write, rewritten in
// place; otherwise it stays as it is.
TEST(ReplaceFile, OnlyAFileThatStillHoldsWhatIsExpectedIsReplaced) {
  REQUIRE_SANDBOX();
  struct Case {
    const char* name;
    std::optional<std::string> there;  // none: no file
    lumivex::Expected expected;
    lumivex::ReplaceOutcome outcome;
  };
  const Case cases[] = {
      {"as expected", "old\n", "old\n", lumivex::ReplaceOutcome::kReplaced},
      {"changed meanwhile", "other\n", "old\n", lumivex::ReplaceOutcome::kChanged},
      {"grown meanwhile", "old\nmore\n", "old\n", lumivex::ReplaceOutcome::kChanged},
      {"gone meanwhile", std::nullopt, "old\n", lumivex::ReplaceOutcome::kChanged},
      {"none expected, none there", std::nullopt, std::nullopt, lumivex::ReplaceOutcome::kReplaced},
      {"none expected, one appeared", "other\n", std::nullopt, lumivex::ReplaceOutcome::kChanged},
  };
  for (const bool closed : {false, true}) {
    for (const Case& c : cases) {
      // In a closed directory only an existing file can be written, in place.
      if (closed && !c.there) continue;
      SCOPED_TRACE(std::string(c.name) + (closed ? ", in place" : ""));
      const std::string dir = harness::ScratchDir(closed ? "closed" : "open");
      const std::string path = dir + "/file";
      if (c.there) harness::WriteFile(path, *c.there, 0666);
      const int status = harness::RunInChild(
          [&] { return static_cast<int>(lumivex::ReplaceFileContentIf(path, c.expected, "new\n")); },
          closed);
      EXPECT_EQ(status, static_cast<int>(c.outcome));
      if (c.outcome == lumivex::ReplaceOutcome::kReplaced) {
        EXPECT_EQ(harness::ReadFile(path), "new\n");
      } else {
        EXPECT_EQ(harness::FileExists(path), c.there.has_value());
        if (c.there) {
          EXPECT_EQ(harness::ReadFile(path), *c.there);
        }
      }
      EXPECT_EQ(EntriesIn(dir), c.there || c.outcome == lumivex::ReplaceOutcome::kReplaced ? 1 : 0);
    }
  }
}

}  // namespace
