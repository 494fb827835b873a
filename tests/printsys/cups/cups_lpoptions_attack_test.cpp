// The user's options file under attack: a second call or program writing at
// the worst moment, the scratch home that cannot be made, files the client
// library reads otherwise than they look, links of every kind, and an
// lpoptions that lies or is cut off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cups_lpoptions_stand_in.h"
#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_queue.h"

using namespace lumivex;

namespace {

using cups_testing::LpoptionsHome;
using cups_testing::SetMediaA4;
using StandIn = cups_testing::LpoptionsStandIn;

// Unpacked when gzip; zlib reads other files as they are.
std::string Unpacked(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  std::string text;
  char block[4096];
  for (int got; file && (got = gzread(file, block, sizeof block)) > 0;) text.append(block, got);
  if (file) gzclose(file);
  return text;
}

// A second call of the driver, or another program, writes the user's file
// after the call's last look at it and before its new file takes the name:
// that write must survive, or the call must not report its own as done.
// Calls of the driver take turns there: the second waits for the first,
// here until its own deadline, and stores nothing.
TEST(CupsLpoptionsAttack, AWriteRightBeforeTheRenameSurvives) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
#if !defined(__x86_64__)
  GTEST_SKIP() << "the seccomp filter is written for x86-64";
#else
  const StandIn stand_in;
  const LpoptionsHome home;
  const std::string& stored = home.file;
  struct Case {
    const char* what;
    std::function<void()> write;
    std::string written;  // the line the other write leaves
  };
  auto second_driver = stand_in.Driver("1");
  CupsQueue p3;
  p3.name = "p3";
  const Case cases[] = {
      {"a second call on another queue",
       [&] {
         const char* options[] = {"media=A3"};
         harness::MessageCapture second_messages;
         EXPECT_EQ(second_driver->SetUserOptions(&p3, 1, options), 0);
         EXPECT_EQ(second_messages.messages().size(), 1u);
         EXPECT_EQ(harness::ReadFile(stored), "Dest p2 media=A5\n");
       },
       "Dest p2 media=A5\n"},
      {"another program's rename",
       [&] {
         harness::WriteFile(stored + ".new", "Dest p2 media=A5\nDest mine x=2\n");
         ASSERT_EQ(rename((stored + ".new").c_str(), stored.c_str()), 0);
       },
       "Dest mine x=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(home.cups);
    harness::WriteFile(stored, "Dest p2 media=A5\n");
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    int renames = 0;
    const int result = cups_testing::CallWithRenamesHeld([&] { return SetMediaA4(*driver, "p1"); },
                                                         [&](int n) {
                                                           if (n == 0) c.write();
                                                         },
                                                         &renames);
    ASSERT_GE(renames, 1) << "the call never renamed: " << result << " "
                          << (messages.messages().empty() ? "" : messages.messages()[0]);
    const std::string after = harness::ReadFile(stored);
    EXPECT_NE(after.find(c.written), std::string::npos) << "lost: " << after;
    EXPECT_EQ(result == 1, after.find("Dest p1 media=A4\n") != std::string::npos) << after;
  }
#endif
}

// The scratch home goes in TMPDIR: one that names no directory fails the
// call like any other reason, with the user's file as it was.
TEST(CupsLpoptionsAttack, ATemporaryDirectoryThatIsNoneFailsTheCall) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const LpoptionsHome home;
  const std::string a_file = home.dir + "/plain";
  harness::WriteFile(a_file, "");
  for (const std::string& temp : {home.dir + "/absent", a_file}) {
    SCOPED_TRACE(temp);
    harness::WriteFile(home.file, "Dest p1 media=Letter\n");
    const cups_testing::ScopedEnv temp_env("TMPDIR", temp);
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    int result = -1;
    EXPECT_NO_THROW(result = SetMediaA4(*driver, "p1"));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(harness::ReadFile(home.file), "Dest p1 media=Letter\n");
  }
}

// Files the client library reads otherwise than they look, stored through
// by the real lpoptions: the queue's entry changes (a default only moves
// its mark), every other byte stays.
TEST(CupsLpoptionsAttack, OddUserFilesKeepEveryOtherByte) {
  harness::CupsdRig rig;
  REQUIRE_CUPSD(rig);
  ASSERT_TRUE(rig.AddQueue("p1"));
  auto driver = cups_testing::DriverFor(rig);
  driver->SetOption("lpoptions", "/usr/bin/lpoptions");
  ASSERT_EQ(driver->Open(0), 1);
  Queue* queue = driver->FindQueue("p1");
  ASSERT_TRUE(queue);
  const LpoptionsHome home;
  const std::string& stored = home.file;
  const cups_testing::ScopedEnv certificate_env("CUPS_STATEDIR", rig.state_dir());
  const std::string mine = "Dest p1 media=Letter";
  const std::string now = "Dest p1 media=A4\n";
  // The library cuts a line at 8191 bytes and reads what follows as a line
  // of its own.
  const std::string long_other = "Dest other x=" + std::string(9000, 'x') + "\n";
  const std::string hiding = "Dest other x=" + std::string(8191 - 13, 'x');
  const std::string nul("Dest other x=1\0Dest p1 a=1\n", 27);
  struct Case {
    const char* what;
    bool set_default;  // SetUserDefaultQueue, else SetUserOptions media=A4
    std::string before, after;
  };
  const Case cases[] = {
      {"CRLF", false, "# c\r\nDest other x=1\r\n" + mine + "\r\nDest p2 y=1\r\n",
       "# c\r\nDest other x=1\r\n" + now + "Dest p2 y=1\r\n"},
      {"lone CR", false, "# c\rDest other x=1\r" + mine + "\rDest p2 y=1\r",
       "# c\rDest other x=1\r" + now + "Dest p2 y=1\r"},
      {"a line past the buffer", false, long_other + mine + "\n", long_other + now},
      {"the entry in the tail of a long line", false, hiding + mine + "\n", hiding + now},
      {"NUL bytes", false, nul + mine + "\n", nul + now},
      {"not UTF-8", false, "# caf\xe9\n" + mine + "\nDest other x=\xfe\n",
       "# caf\xe9\n" + now + "Dest other x=\xfe\n"},
      {"gzip", false, cups_testing::Gzip("# c\n" + mine + "\nDest other x=1\n"),
       "# c\n" + now + "Dest other x=1\n"},
      {"the queue twice", false, "Dest p1 media=B5\nDest other x=1\n" + mine + "\n",
       "Dest other x=1\n" + now},
      {"the queue in other case", false, "Dest P1 media=Letter\nDest other x=1\n",
       "Dest P1 media=A4\nDest other x=1\n"},
      {"the mark on an instance", false, "Default p1/draft copies=2\n" + mine + "\n",
       "Default p1/draft copies=2\n" + now},
      // "p1/" is an instance named "" to the library (shown below), not the
      // queue: the mark is not for it.
      {"an instance with an empty name", true, mine + "\nDest p1/ copies=2\n",
       "Default p1 media=Letter\nDest p1/ copies=2\n"},
      // lpoptions drops what equals the server's default (copies=1) from
      // the entry it rewrites: moving the mark keeps it all the same.
      {"an option as the server's default", true, "Dest p1 copies=1 media=Letter\n",
       "Default p1 copies=1 media=Letter\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(home.cups);
    harness::WriteFile(stored, c.before);
    harness::MessageCapture messages;
    const char* options[] = {"media=A4"};
    EXPECT_EQ(c.set_default ? driver->SetUserDefaultQueue(queue)
                            : driver->SetUserOptions(queue, 1, options),
              1);
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
    EXPECT_EQ(Unpacked(stored), c.after);
  }
  // The library's own word on "p1/": its options are not the queue's.
  harness::WriteFile(stored, "Dest p1/ copies=2\nDest p1 media=A4\n");
  auto listing = [&](const char* dest) {
    return harness::Run({.argv = {"lpoptions", "-h", rig.host(), "-p", dest},
                         .env = {"HOME=" + home.dir, "CUPS_STATEDIR=" + rig.state_dir()},
                         .stdin_is_null = true})
        .out;
  };
  EXPECT_NE(listing("p1/").find("copies=2"), std::string::npos) << listing("p1/");
  EXPECT_EQ(listing("p1").find("copies=2"), std::string::npos) << listing("p1");
}

// Links stay links and are written through; one that leads nowhere, or to
// what is not a file, fails the call and is left as it was, nothing made.
TEST(CupsLpoptionsAttack, LinksAreWrittenThroughOrLeftAlone) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const std::string outside = harness::ScratchDir("outside");
  struct Case {
    const char* what;
    std::string link;    // in the home
    std::string target;  // outside it
    bool file;           // the target is made, holding the user's options
    bool fifo;
    int result;
  };
  const Case cases[] = {
      {"the file linked outside", "/.cups/lpoptions", "/real", true, false, 1},
      {"~/.cups linked outside", "/.cups", "/dir", true, false, 1},
      {"the file linked nowhere", "/.cups/lpoptions", "/absent", false, false, 0},
      {"~/.cups linked nowhere", "/.cups", "/absent-dir", false, false, 0},
      {"the file linked to a FIFO", "/.cups/lpoptions", "/fifo", false, true, 0},
  };
  const std::string before = "# mine\nDest p1 media=Letter\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LpoptionsHome home;
    if (c.link == "/.cups") std::filesystem::remove(home.cups);
    const std::string target = outside + c.target;
    if (c.file && c.link == "/.cups") {
      std::filesystem::create_directories(target);
      harness::WriteFile(target + "/lpoptions", before);
    } else if (c.file) {
      harness::WriteFile(target, before);
    } else if (c.fifo) {
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    }
    ASSERT_EQ(symlink(target.c_str(), (home.dir + c.link).c_str()), 0);
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    EXPECT_EQ(SetMediaA4(*driver, "p1"), c.result);
    EXPECT_EQ(messages.messages().size(), c.result == 1 ? 0u : 1u);
    struct stat info {};
    EXPECT_EQ(lstat((home.dir + c.link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    if (c.file) {
      const std::string file = c.link == "/.cups" ? target + "/lpoptions" : target;
      EXPECT_EQ(harness::ReadFile(file), "# mine\nDest p1 media=A4\n");
    } else if (!c.fifo) {
      EXPECT_FALSE(std::filesystem::exists(target)) << "made through a dangling link";
    }
    std::filesystem::remove_all(target);
  }
}

// While lpoptions runs, the user's file is replaced, removed or written by
// lpoptions itself, or lpoptions lies about what it did: only the queue's
// entry ever goes in, and only into the file the copy was made from.
TEST(CupsLpoptionsAttack, WhatHappensWhileLpoptionsRuns) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const LpoptionsHome home;
  const std::string& stored = home.file;
  const std::string before = "# mine\nDefault p2 media=A5\nDest p1 media=Letter\n";
  const std::string renamed =
      "f2='" + stored + ".new'; printf '%s' \"$new\" > \"$f2\"; mv \"$f2\" '" + stored + "'\n";
  struct Case {
    const char* what;
    std::string hook;  // run by each lpoptions run, $f its file
    int result;
    std::optional<std::string> after;  // none: no file
  };
  const Case cases[] = {
      {"replaced by rename, same bytes", "new='" + before + "'; " + renamed, 1,
       "# mine\nDefault p2 media=A5\nDest p1 media=A4\n"},
      {"replaced by rename, other bytes", "new='Dest p2 x=1\n'; " + renamed, 0, "Dest p2 x=1\n"},
      {"removed", "rm -f '" + stored + "'\n", 0, std::nullopt},
      {"written by lpoptions itself",
       "case \"$*\" in *' -o '*) echo 'Dest p9 x=1' >> '" + stored + "';; esac\n", 0,
       before + "Dest p9 x=1\n"},
      {"lpoptions rewrites other queues and the mark",
       "case \"$*\" in *' -o '*) printf 'Default p3 evil=1\\nDest p2 evil=1\\nDest p1 media=A4\\n' "
       "> \"$f\"; exit 0;; esac\n",
       1, "# mine\nDefault p2 media=A5\nDest p1 media=A4\n"},
      {"lpoptions leaves a directory", "rm -f \"$f\"; mkdir \"$f\"; exit 0\n", 0, before},
      {"lpoptions killed at the deadline, its file cut short",
       "printf 'Dest p1 media=A4 sid' > \"$f\"; exec sleep 30\n", 0, before},
      // A full disk: lpoptions says nothing and exits 0.
      {"lpoptions ends well, its file cut short",
       "case \"$*\" in *' -o '*) printf 'Dest p1 media=A4 sid' > \"$f\"; exit 0;; esac\n", 0,
       before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(home.cups);
    harness::WriteFile(stored, before);
    harness::WriteFile(stand_in.hook, c.hook);
    auto driver = stand_in.Driver("2");
    harness::MessageCapture messages;
    EXPECT_EQ(SetMediaA4(*driver, "p1"), c.result);
    EXPECT_EQ(messages.messages().size(), c.result == 1 ? 0u : 1u);
    EXPECT_EQ(harness::FileExists(stored) ? std::optional(harness::ReadFile(stored)) : std::nullopt,
              c.after);
  }
  unlink(stand_in.hook.c_str());
}

}  // namespace

namespace {

// A gzip file the client library reads only as far as its damage, quietly:
// written back from what it read, the rest would be lost. It is left as it
// is, and lpoptions never runs.
TEST(CupsLpoptionsAttack, ADamagedGzipFileIsLeftAlone) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  cups_testing::LpoptionsStandIn stand_in;
  const cups_testing::LpoptionsHome home;
  std::string text = "# mine\n";
  for (int i = 0; i < 4000; ++i) text += "Dest q" + std::to_string(i) + " media=A5\n";
  const std::string whole = cups_testing::Gzip(text);
  std::string bad_sum = whole;
  bad_sum[bad_sum.size() - 6] ^= 0x55;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"without its trailer", whole.substr(0, whole.size() - 8)},
      {"a wrong check sum", bad_sum},
      {"bytes past its end", whole + "Dest p9 x=1\n"},
  };
  const std::string ran = stand_in.dir + "/ran";
  harness::WriteFile(stand_in.hook, "touch '" + ran + "'\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(ran.c_str());
    harness::WriteFile(home.file, c.bytes);
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    EXPECT_EQ(cups_testing::SetMediaA4(*driver, "p1"), 0);
    EXPECT_EQ(messages.messages(),
              std::vector<std::string>{"lpoptions not run: the user's options file " + home.file +
                                       " cannot be read: its compressed data is damaged\n"});
    EXPECT_EQ(harness::ReadFile(home.file), c.bytes);
    EXPECT_FALSE(harness::FileExists(ran)) << "lpoptions ran";
  }
  // The same file whole is read, and written back with the entry.
  harness::WriteFile(home.file, whole);
  auto driver = stand_in.Driver();
  EXPECT_EQ(cups_testing::SetMediaA4(*driver, "p1"), 1);
  EXPECT_EQ(harness::ReadFile(home.file), text + "Dest p1 media=A4\n");
  unlink(stand_in.hook.c_str());
}

}  // namespace
