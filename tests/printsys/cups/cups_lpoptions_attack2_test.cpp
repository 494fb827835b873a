// The user's options file under a second round of attack: the swap of the
// new file against modes, owners, fixed directories and other writers; the
// directory's lock; the default mark in odd files; an lpoptions that lies in
// new ways; odd homes and queue names.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cups_lpoptions_stand_in.h"
#include "cups_test_util.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_lpoptions_file.h"
#include "printsys/cups/cups_queue.h"

using namespace lumivex;

namespace {

using cups_testing::SetMediaA4;
using Home = cups_testing::LpoptionsHome;

// The stand-in, its calls here ending within 5 seconds unless a test says
// otherwise.
struct StandIn : cups_testing::LpoptionsStandIn {
  StandIn() : LpoptionsStandIn("5") {}
};

int SetDefault(CupsDriver& driver, const std::string& name) {
  CupsQueue queue;
  queue.name = name;
  return driver.SetUserDefaultQueue(&queue);
}

// Every name in dir, those starting with "." too: leftovers of a swap.
std::vector<std::string> AllNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#if defined(__x86_64__)
// renameat2 with these flags fails with EINVAL on the calling thread (and
// what it starts): a file system that has no such rename, as NFS and SMB.
bool RefuseRenameFlags(unsigned flags) {
  return cups_testing::FilterCalls(
             {
                 BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
                 BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                 BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
                 BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flags, 0, 1),
                 BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
                 BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
             },
             0) == 0;
}

// What a call storing media=A4 for p1 over "Dest p2 media=A5\n" came to,
// with meanwhile(n) run before its n-th rename.
struct HeldCall {
  int result;
  int renames;
  size_t messages;
};

HeldCall SetMediaA4Held(const Home& home, const std::function<void(int)>& meanwhile) {
  const StandIn stand_in;
  harness::WriteFile(home.file, "Dest p2 media=A5\n");
  auto driver = stand_in.Driver();
  harness::MessageCapture messages;
  HeldCall call{.result = -1, .renames = 0, .messages = 0};
  call.result = cups_testing::CallWithRenamesHeld([&] { return SetMediaA4(*driver, "p1"); },
                                                  meanwhile, &call.renames);
  call.messages = messages.messages().size();
  return call;
}
#endif

// Mode, owner and group of the file survive the swap, for root too when the
// file is another user's in a directory of root's.
TEST(CupsLpoptionsAttack2, ModeAndOwnerSurviveTheSwap) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool home_is_theirs;  // the home and ~/.cups belong to the owner
  };
  const Case cases[] = {
      {0600, 0, 0, false},       {0640, 0, 4, false},    {0604, 0, 0, false},
      {0600, 1000, 1000, false}, {0640, 1000, 7, false},
      // Root storing the options of a user whose home it runs in, as the
      // user's own lpoptions would: the file stays theirs, and private.
      {0600, 1000, 1000, true},  {0644, 1000, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " " << c.owner << ":"
                                    << c.group << (c.home_is_theirs ? " in their home" : ""));
    const Home home;
    harness::WriteFile(home.file, "Dest p2 media=A5\n");
    ASSERT_EQ(chown(home.file.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(home.file.c_str(), c.mode), 0);
    if (c.home_is_theirs) {
      ASSERT_EQ(chown(home.dir.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(chown(home.cups.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(chmod(home.cups.c_str(), 0700), 0);
    }
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    EXPECT_EQ(SetMediaA4(*driver, "p1"), 1);
    struct stat info {};
    ASSERT_EQ(stat(home.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(harness::ReadFile(home.file), "Dest p2 media=A5\nDest p1 media=A4\n");
  }
}

// Another process holds the lock on the options directory (reached through
// a link) and never lets go: the call ends at its deadline with one
// message, the file as it was, nothing left beside it.
TEST(CupsLpoptionsAttack2, ALockHeldForeverEndsAtTheDeadline) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const Home home;
  const std::string real = harness::ScratchDir("real");
  std::filesystem::remove(home.cups);
  ASSERT_EQ(symlink(real.c_str(), home.cups.c_str()), 0);
  const std::string before = "Dest p2 media=A5\n";
  harness::WriteFile(real + "/lpoptions", before);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int dir = open(real.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || flock(dir, LOCK_EX) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  auto driver = stand_in.Driver("1");
  harness::MessageCapture messages;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SetMediaA4(*driver, "p1"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(messages.messages().size(), 1u);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(harness::ReadFile(real + "/lpoptions"), before);
  EXPECT_EQ(AllNames(real), std::vector<std::string>{"lpoptions"});
}

// Calls in many processes, on the same file: each is stored and in the
// final file, or reported failed; nothing is left beside it.
TEST(CupsLpoptionsAttack2, ParallelCallsEachStoreOrFail) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const Home home;
  harness::WriteFile(home.file, "# mine\n");
  constexpr int kCalls = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kCalls; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      harness::MessageCapture quiet;
      auto driver = stand_in.Driver("20");
      _exit(SetMediaA4(*driver, "q" + std::to_string(i)));
    }
    children.push_back(child);
  }
  std::vector<int> results;
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  const std::string after = harness::ReadFile(home.file);
  EXPECT_EQ(after.rfind("# mine\n", 0), 0u) << after;
  int stored = 0;
  for (int i = 0; i < kCalls; ++i) {
    const bool present =
        after.find("Dest q" + std::to_string(i) + " media=A4\n") != std::string::npos;
    EXPECT_EQ(results[i], present ? 1 : 0) << i << ": " << after;
    stored += present;
  }
  EXPECT_GE(stored, 1);
  EXPECT_TRUE(ReadLpoptionsText(after).has_value());
  EXPECT_EQ(AllNames(home.cups), std::vector<std::string>{"lpoptions"});
}

// Another program writes the file in place (not by rename) right before the
// swap: its write survives, the call reports nothing stored.
TEST(CupsLpoptionsAttack2, AWriteInPlaceBeforeTheSwapSurvives) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
#if !defined(__x86_64__)
  GTEST_SKIP() << "the seccomp filter is written for x86-64";
#else
  const Home home;
  const HeldCall call = SetMediaA4Held(home, [&](int n) {
    if (n == 0) harness::WriteFile(home.file, "Dest p2 media=A5\nDest mine x=1\n");
  });
  ASSERT_GE(call.renames, 1);
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.messages, 1u);
  EXPECT_EQ(harness::ReadFile(home.file), "Dest p2 media=A5\nDest mine x=1\n");
  EXPECT_EQ(AllNames(home.cups), std::vector<std::string>{"lpoptions"});
#endif
}

// A user whose options directory takes no new file, the file itself
// writable: it is rewritten in place, keeping its mode; held by a second
// name too.
TEST(CupsLpoptionsAttack2, AFixedDirectoryIsWrittenInPlace) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  constexpr uid_t kUser = 65534;
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "with a second name" : "one name");
    const Home home;
    const std::string before = "# mine\nDest p2 media=A5\n";
    harness::WriteFile(home.file, before, 0600);
    const std::string other = home.dir + "/mine";
    if (linked) {
      ASSERT_EQ(link(home.file.c_str(), other.c_str()), 0);
    }
    for (const std::string& path : {home.dir, home.cups, home.file})
      ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(home.cups.c_str(), 0500), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      harness::MessageCapture quiet;
      if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) _exit(9);
      auto driver = stand_in.Driver();
      _exit(SetMediaA4(*driver, "p1"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(harness::ReadFile(home.file), before + "Dest p1 media=A4\n");
    if (linked) {
      EXPECT_EQ(harness::ReadFile(other), before + "Dest p1 media=A4\n");
    }
    struct stat info {};
    ASSERT_EQ(stat(home.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(AllNames(home.cups), std::vector<std::string>{"lpoptions"});
  }
}

// SetUserDefaultQueue moves only the mark, in files the library reads in
// odd ways; every other byte stays.
TEST(CupsLpoptionsAttack2, TheMarkMovesInOddFiles) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const std::string fill(8191 - 13, 'x');  // "Dest other x=" and this: one piece
  struct Case {
    const char* what;
    std::string before, after;
  };
  const Case cases[] = {
      {"already the default", "Default p1 a=1\nDest p2 b=1\n", "Default p1 a=1\nDest p2 b=1\n"},
      {"the mark on an instance", "Default p1/draft x=1\nDest p1 a=1\n",
       "Dest p1/draft x=1\nDefault p1 a=1\n"},
      {"several marks", "Default p2 x=1\nDefault p3 y=1\nDest p1 a=1\n",
       "Dest p2 x=1\nDest p3 y=1\nDefault p1 a=1\n"},
      {"the queue's line a piece of a long line", "Dest other x=" + fill + "Dest p1 a=1\n",
       "Dest other x=" + fill + "Default p1 a=1\n"},
      {"another's mark goes on in pieces", "Default other x=" + fill + "z\nDest p1 a=1\n",
       "Dest    other x=" + fill + "z\nDefault p1 a=1\n"},
      {"another's mark a piece of a long line", "Dest other x=" + fill + "Default p2 b=1\n",
       "Dest other x=" + fill + "Dest p2 b=1\nDefault p1\n"},
      {"CR line ends", "Default p2 x=1\rDest p1 a=1\r", "Dest p2 x=1\rDefault p1 a=1\r"},
      {"CR line ends, no queue", "Default p2 x=1\r", "Dest p2 x=1\rDefault p1\n"},
      {"the queue in other case", "Dest P1 a=1\nDefault p2\n", "Default P1 a=1\nDest p2\n"},
      {"no final line break", "Default p2 x=1\nDest p1 a=1", "Dest p2 x=1\nDefault p1 a=1"},
      {"no final line break, no queue", "Dest p2 x=1", "Dest p2 x=1\nDefault p1\n"},
      {"the mark earlier on the queue, later on another", "Default p1 a=1\nDefault p2\n",
       "Default p1 a=1\nDest p2\nDefault p1\n"},
      {"the queue's line too long to grow",
       "Dest p1 a=" + std::string(8189 - 10, 'a') + "\nDest p2\n",
       "Dest p1 a=" + std::string(8189 - 10, 'a') + "\nDest p2\nDefault p1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Home home;
    harness::WriteFile(home.file, c.before);
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    EXPECT_EQ(SetDefault(*driver, "p1"), 1)
        << (messages.messages().empty() ? "" : messages.messages()[0]);
    EXPECT_EQ(harness::ReadFile(home.file), c.after);
  }
}

// An lpoptions that exits 0 having stored in odd forms: what goes in is the
// queue's entry as it reads, or nothing; every other line stays.
TEST(CupsLpoptionsAttack2, AnLpoptionsThatStoresOddlyChangesOnlyTheEntry) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const std::string before = "# mine\nDefault p2 media=A5\nDest p1 media=Letter\n";
  const std::string long_line = "Dest p1 media=A4 z=" + std::string(8191 - 19, 'z');
  struct Case {
    const char* what;
    std::string made;  // what lpoptions leaves after -p; the user's file linked from $f when empty
    int result;
    std::string after;
  };
  const Case cases[] = {
      {"the entry over two lines", "Dest p1 media=A4\\nDest p1 x=1\\n", 1,
       "# mine\nDefault p2 media=A5\nDest p1 media=A4\nDest p1 x=1\n"},
      {"the entry as an instance named \"\"", "Dest p1/ media=A4\\n", 0, before},
      {"a NUL after the entry", "Dest p1 media=A4\\0Dest p2 evil=1\\n", 1, ""},
      {"a line of the library's whole buffer", long_line + "\\n", 1,
       "# mine\nDefault p2 media=A5\n" + long_line + "\n"},
      {"its file a link to the user's", "", 0, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Home home;
    harness::WriteFile(home.file, before);
    harness::WriteFile(stand_in.hook, c.made.empty()
                                          ? "case \"$*\" in *' -o '*) rm -f \"$f\"; ln -s '" +
                                                home.file + "' \"$f\"; exit 0;; esac\n"
                                          : "case \"$*\" in *' -o '*) printf '" + c.made +
                                                "' > \"$f\"; exit 0;; esac\n");
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    EXPECT_EQ(SetMediaA4(*driver, "p1"), c.result);
    EXPECT_EQ(messages.messages().size(), c.result == 1 ? 0u : 1u);
    const std::string after = harness::ReadFile(home.file);
    if (!c.after.empty()) {
      EXPECT_EQ(after, c.after);
    } else {
      EXPECT_EQ(after.rfind("# mine\nDefault p2 media=A5\nDest p1 media=A4", 0), 0u) << after;
      const std::optional<LpoptionsFile> read = ReadLpoptionsText(after);
      ASSERT_TRUE(read);
      EXPECT_TRUE(LpoptionsHold(*read, "p2", {"media=A5"}));
      EXPECT_TRUE(LpoptionsDefaultIs(*read, "p2"));
    }
  }
  unlink(stand_in.hook.c_str());
}

// Homes with "%", "..", bytes that are not UTF-8, and queue names with "/"
// or a leading "-": the file the kernel finds for that home is the one
// written.
TEST(CupsLpoptionsAttack2, OddHomesAndQueueNames) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const std::string base = harness::ScratchDir("homes");
  const std::string elsewhere = harness::ScratchDir("elsewhere");
  std::filesystem::create_directories(elsewhere + "/inner");
  ASSERT_EQ(symlink((elsewhere + "/inner").c_str(), (base + "/link").c_str()), 0);
  struct Case {
    std::string home;  // HOME
    std::string real;  // the directory the kernel resolves it to
    std::string queue;
  };
  const Case cases[] = {
      {base + "/h%s%n%%", base + "/h%s%n%%", "p1"},
      {base + "/h\xff\xfe", base + "/h\xff\xfe", "p1"},
      {base + "/link/..", elsewhere, "p1"},
      {base + "/plain/../plain2", base + "/plain2", "p1"},
      {base + "/q1", base + "/q1", "-x"},
      {base + "/q2", base + "/q2", "p1/draft"},
  };
  std::filesystem::create_directories(base + "/plain");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home + " " + c.queue);
    std::filesystem::create_directories(c.real + "/.cups");
    harness::WriteFile(c.real + "/.cups/lpoptions", "Dest p2 media=A5\n");
    const cups_testing::ScopedEnv home_env("HOME", c.home);
    auto driver = stand_in.Driver();
    harness::MessageCapture messages;
    EXPECT_EQ(SetMediaA4(*driver, c.queue), 1)
        << (messages.messages().empty() ? "" : messages.messages()[0]);
    EXPECT_EQ(harness::ReadFile(c.real + "/.cups/lpoptions"),
              "Dest p2 media=A5\nDest " + c.queue + " media=A4\n");
  }
}

}  // namespace

namespace {

// Another program renames its file in just before the swap, and again just
// before the swap back: its last file must be the one left.
TEST(CupsLpoptionsAttack2, ASecondRenameBeforeTheSwapBackSurvives) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
#if !defined(__x86_64__)
  GTEST_SKIP() << "the seccomp filter is written for x86-64";
#else
  const Home home;
  auto rename_in = [&](const std::string& content) {
    harness::WriteFile(home.file + ".new", content);
    ASSERT_EQ(rename((home.file + ".new").c_str(), home.file.c_str()), 0);
  };
  const HeldCall call = SetMediaA4Held(home, [&](int n) {
    if (n == 0) rename_in("Dest first x=1\n");
    if (n == 1) rename_in("Dest second x=2\n");
  });
  ASSERT_GE(call.renames, 2) << "no swap back";
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(harness::ReadFile(home.file), "Dest second x=2\n");
  EXPECT_EQ(AllNames(home.cups), std::vector<std::string>{"lpoptions"});
#endif
}

// On a file system without the swap or the refusing rename (NFS, SMB),
// options are still stored.
TEST(CupsLpoptionsAttack2, AFileSystemWithoutTheSwapStillStores) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
#if !defined(__x86_64__)
  GTEST_SKIP() << "the seccomp filter is written for x86-64";
#else
  const StandIn stand_in;
  struct Case {
    const char* what;
    unsigned refused;
    std::optional<std::string> before;
  };
  const Case cases[] = {
      {"no exchange, a file there", RENAME_EXCHANGE, "Dest p2 media=A5\n"},
      {"no rename flags, no file there", RENAME_EXCHANGE | RENAME_NOREPLACE, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Home home;
    if (c.before) harness::WriteFile(home.file, *c.before);
    harness::MessageCapture messages;
    int result = -1;
    std::thread([&] {
      if (!RefuseRenameFlags(c.refused)) return;
      auto driver = stand_in.Driver();
      result = SetMediaA4(*driver, "p1");
    }).join();
    EXPECT_EQ(result, 1) << (messages.messages().empty() ? "" : messages.messages()[0]);
    EXPECT_EQ(harness::ReadFile(home.file), c.before.value_or("") + "Dest p1 media=A4\n");
    EXPECT_EQ(AllNames(home.cups), std::vector<std::string>{"lpoptions"});
  }
#endif
}

// A file with a second name is written through, as a link is: both names
// keep showing the one file.
TEST(CupsLpoptionsAttack2, AHardLinkStaysOneFile) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const StandIn stand_in;
  const Home home;
  const std::string other = home.dir + "/lpoptions.mine";
  harness::WriteFile(home.file, "Dest p2 media=A5\n");
  ASSERT_EQ(link(home.file.c_str(), other.c_str()), 0);
  auto driver = stand_in.Driver();
  harness::MessageCapture messages;
  EXPECT_EQ(SetMediaA4(*driver, "p1"), 1);
  EXPECT_EQ(harness::ReadFile(home.file), "Dest p2 media=A5\nDest p1 media=A4\n");
  EXPECT_EQ(harness::ReadFile(other), harness::ReadFile(home.file));
  struct stat info {};
  ASSERT_EQ(stat(home.file.c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 2u);
}

}  // namespace
