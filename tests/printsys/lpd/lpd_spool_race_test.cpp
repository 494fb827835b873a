// Spool directories under a spool root that lp may write (lp:lp 2775, as
// Debian ships /var/spool/lpd). A process of lp's swaps the queue's directory
// for a link to a directory outside the root, over and over, while the real
// lpd's world adds, deletes and renames the queue. Nothing outside the root
// may change owner or mode or disappear, and every "sd" the library sets must
// name a real directory inside the root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <string>

#include "lpd_test_util.h"
#include "runtime/settings.h"

using namespace lumivex;
using namespace lpd_test;

namespace {

constexpr int kFiles = 20;
constexpr int kMaxRounds = 400;
constexpr auto kCaseBudget = std::chrono::seconds(3);
constexpr int kRenamesPerRound = 50;

std::string JobFile(int i) { return "cfA" + std::to_string(100 + i); }

// A child of lp's that exchanges "<root>/<target>" with a link to the outside
// directory until stopped. It stops only after an even number of exchanges,
// so whatever it swapped is back in place then.
class Racer {
 public:
  explicit Racer(const std::string& target) {
    shared_ = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    new (shared_) Shared();
    const std::string from = kRoot + "/" + target;
    const std::string link = kRoot + "/.swap";
    pid_ = fork();
    if (pid_ == 0) {
      if (!BecomeLp()) _exit(2);
      if (symlink(kOutside.c_str(), link.c_str()) != 0) _exit(3);
      shared_->ready = 1;
      long swaps = 0;
      for (long tries_after_stop = 0; tries_after_stop < 100000;) {
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
          ++swaps;
        if (shared_->stop) {
          if (swaps % 2 == 0) break;
          ++tries_after_stop;
        }
      }
      shared_->swaps = swaps;
      _exit(0);
    }
    while (pid_ > 0 && !shared_->ready) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ADD_FAILURE() << "the racer ended at once: " << status;
        pid_ = -1;
      }
    }
  }
  ~Racer() {
    Stop();
    munmap(shared_, sizeof(Shared));
  }
  // Stops the child; the number of exchanges it made.
  long Stop() {
    if (pid_ > 0) {
      shared_->stop = 1;
      int status = 0;
      waitpid(pid_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      pid_ = -1;
      std::filesystem::remove_all(kRoot + "/.swap");  // a link, or a directory left swapped
    }
    return shared_->swaps;
  }

 private:
  struct Shared {
    std::atomic<int> ready{0}, stop{0};
    std::atomic<long> swaps{0};
  };
  Shared* shared_ = nullptr;
  pid_t pid_ = -1;
};

// Owner, mode and inode of the outside directory and of each of its files.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> out;
  auto add = [&](const std::string& path) {
    struct stat st;
    out[path] = lstat(path.c_str(), &st) != 0
                    ? "missing"
                    : std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                          std::to_string(st.st_mode) + " " + std::to_string(st.st_ino);
  };
  add(kOutside);
  for (int i = 0; i < kFiles; i++) add(kOutside + "/" + JobFile(i));
  add(kOutside + "/secret");
  return out;
}

// The queue's "sd" when it is not a real directory inside the spool root.
std::string SdOutsideRoot(LpdQueue* queue) {
  if (!queue) return "";
  PrintcapCapability* sd = PrintcapFindCapability(queue->entry, "sd");
  if (!sd || !sd->value) return "no sd";
  struct stat st;
  char resolved[PATH_MAX];
  if (lstat(sd->value->c_str(), &st) != 0) return "";  // not moved there: nothing to follow
  if (!S_ISDIR(st.st_mode)) {
    char target[PATH_MAX] = "";
    if (readlink(sd->value->c_str(), target, sizeof target - 1) < 0) target[0] = 0;
    return *sd->value + " is no directory (" + std::to_string(st.st_mode) + " " + target + ")";
  }
  if (!realpath(sd->value->c_str(), resolved) || std::string(resolved).rfind(kRoot + "/", 0) != 0)
    return *sd->value + " resolves outside";
  return "";
}

// What a rename made of the queue's "sd": a problem when it changed to "r"
// and "r" is anything but a real directory inside the root. Only "q" is
// swapped, so "r" stays as the rename made it. A name a rename kept is not
// its claim: lp may put anything in the place of any name of the root at
// any time, so only the name a rename sets is checked, at once.
std::string g_rename_problem;

std::string SdValue(LpdQueue* queue) {
  PrintcapCapability* sd = PrintcapFindCapability(queue->entry, "sd");
  return sd && sd->value ? *sd->value : "";
}

bool RenameLeftRoot(LpdQueue* queue, const std::string& sd_before) {
  // "q" is lp's to swap while the race goes on: only "r" is judged.
  if (SdValue(queue) == sd_before || SdValue(queue) != kRoot + "/r") return false;
  g_rename_problem = SdOutsideRoot(queue);
  return !g_rename_problem.empty();
}

class LpdSpoolRace : public lpd_test::LpdKindTest {
 protected:
  struct Case {
    const char* what;
    // Made before the race (the queue "q" and its files), or nothing.
    bool queue_first;
    // What runs while lp swaps "q": the queue after it, or none.
    std::function<LpdQueue*(PrintSystem&, LpdQueue*)> run;
    // Whether "sd" is checked once the race is over; renames check each
    // name they set instead (g_rename_problem).
    bool sd_at_end = true;
  };

  // Sets up the world's spool root as Debian ships it, then runs each case
  // for a bounded number of rounds.
  void RunCases(const std::vector<Case>& cases) {
    harness::LpdWorldOptions options;
    options.printcap = "lp:sd=/var/spool/lpd/lp:lp=/dev/null:sh:\n";
    options.queues = {"lp"};
    EXPECT_EQ(harness::RunInLpdWorld(kind_, options, [&] { return Body(cases); }), 0);
  }

 private:
  // Back to an empty root, with nobody racing.
  static void ForgetQueues(PrintSystem& d) {
    for (const char* name : {"q", "r"})
      if (Queue* queue = d.FindQueue(name)) d.DeleteQueue(queue);
    for (const auto& entry : std::filesystem::directory_iterator(kRoot))
      if (entry.path().filename() != "lp") std::filesystem::remove_all(entry.path());
  }
  // A fresh outside directory, and no queue but "lp".
  static void Reset(PrintSystem& d) {
    ForgetQueues(d);
    std::filesystem::remove_all(kOutside);
    mkdir(kOutside.c_str(), 0755);
    for (int i = 0; i < kFiles; i++) harness::WriteFile(kOutside + "/" + JobFile(i), "x", 0600);
    harness::WriteFile(kOutside + "/secret", "x", 0600);
  }

  int Body(const std::vector<Case>& cases) {
    mkdir("/var/spool/suite", 0755);
    mkdir("/var/spool/suite/filters", 0755);
    harness::WriteFile("/var/spool/suite/filters/lumivex-ps", "#!/bin/sh\ncat\n", 0755);
    LoadSettings("/var/spool/suite", kSettingsSystemOnly);
    if (chown(kRoot.c_str(), kLpUid, kLpGid) != 0 || chmod(kRoot.c_str(), 02775) != 0) return 1;

    // Refusals under the race are expected; they are not the test's output.
    harness::MessageCapture quiet;
    PrintSystem& d = lpd_test::Driver(id());
    d.Init();
    d.Open(0);
    d.SetOption("hold-restart", "1");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Reset(d);
      const auto before = Snapshot();
      const auto start = std::chrono::steady_clock::now();
      int round = 0;
      long swaps = 0;
      for (; round < kMaxRounds && std::chrono::steady_clock::now() - start < kCaseBudget;
           round++) {
        LpdQueue* queue = nullptr;
        if (c.queue_first) {
          queue =
              static_cast<LpdQueue*>(d.AddQueue("q", "", "socket://p", "", nullptr, "PS", 0, 0));
          if (!queue) {
            ADD_FAILURE() << "no queue to race on";
            break;
          }
          for (int i = 0; i < kFiles; i++) harness::WriteFile(kRoot + "/q/" + JobFile(i), "job");
        }
        std::string sd_problem;
        {
          Racer racer("q");
          g_rename_problem.clear();
          queue = c.run(d, queue);
          swaps += racer.Stop();
          sd_problem = c.sd_at_end ? SdOutsideRoot(queue) : g_rename_problem;
        }
        std::string changed;
        for (const auto& [path, state] : Snapshot())
          if (before.at(path) != state) changed += "\n  " + path + ": " + state;
        if (!changed.empty() || !sd_problem.empty()) {
          ADD_FAILURE() << "after round " << round << ": " << sd_problem
                        << "\noutside the root, changed from root's 0:0:" << changed;
          break;
        }
        ForgetQueues(d);
      }
      // The race must have been run, not only set up.
      EXPECT_GT(swaps, 0) << round << " rounds";
      std::printf("%s: %d rounds, %ld exchanges\n", c.what, round, swaps);
    }
    d.Close();
    FreeSettings();
    return 0;
  }
};

TEST_P(LpdSpoolRace, NothingOutsideTheRootIsTouched) {
  RunCases({
      {"AddQueue", false,
       [](PrintSystem& d, LpdQueue*) {
         return static_cast<LpdQueue*>(d.AddQueue("q", "", "socket://p", "", nullptr, "PS", 0, 0));
       }},
      {"DeleteQueue", true,
       [](PrintSystem& d, LpdQueue* q) {
         d.DeleteQueue(q);
         return nullptr;
       }},
      // Renames cost no printcap write: each round tries many, and stops
      // at the first whose "sd" leads out.
      {"RenameAlias", true,
       [](PrintSystem& d, LpdQueue* q) {
         for (int i = 0; i < kRenamesPerRound; i++) {
           std::string sd = SdValue(q);
           d.RenameAlias(q, "q", "r");
           if (RenameLeftRoot(q, sd)) break;
           sd = SdValue(q);
           d.RenameAlias(q, "r", "q");
           if (RenameLeftRoot(q, sd)) break;
         }
         return q;
       },
       false},
      {"AddAlias in front", true,
       [](PrintSystem& d, LpdQueue* q) {
         for (int i = 0; i < kRenamesPerRound; i++) {
           std::string sd = SdValue(q);
           d.AddAlias(q, "r", 1);
           if (RenameLeftRoot(q, sd)) break;
           // Back to the one name "q", through the same moves.
           d.RemoveAlias(q, "q");
           sd = SdValue(q);
           d.AddAlias(q, "q", 1);
           if (RenameLeftRoot(q, sd)) break;
           d.RemoveAlias(q, "r");
         }
         return q;
       },
       false},
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdSpoolRace,
                         ::testing::Values(harness::LpdKind::kLprng, harness::LpdKind::kBsd),
                         [](const auto& info) {
                           return info.param == harness::LpdKind::kLprng ? "Lprng" : "Bsd";
                         });

}  // namespace
