// What root writes by name under a spool root that lp may write (lp:lp 2775,
// as Debian ships /var/spool/lpd), with the real lpd of each kind: lp (uid 7)
// puts links and files of its own at the names root is about to use. Root
// never writes through such a link, never leaves its content in a file of
// lp's, and files of root's outside the root keep content, owner and mode.
// Links that root made in directories only root can write keep working.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lpd_test_util.h"
#include "runtime/handles.h"
#include "runtime/settings.h"

using namespace lumivex;
using namespace lpd_test;

namespace {

const std::string kSuite = "/var/spool/suite";
const std::string kPrintcap = kRoot + "/printcap";
const std::string kEntry = "lp:sd=/var/spool/lpd/lp:lp=/dev/null:sh:\n";

// Runs fn as lp; whether it succeeded.
bool AsLp(const std::function<bool()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!BecomeLp()) _exit(2);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::string State(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
         std::to_string(st.st_mode) + " " +
         (S_ISREG(st.st_mode) ? harness::ReadFile(path) : std::string("not a file"));
}

// Root's files outside the spool root, which lp's links may point at.
const std::vector<std::string> kSecrets = {kOutside + "/one", kOutside + "/two"};

std::map<std::string, std::string> Outside() {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(kOutside))
    out[entry.path()] = State(entry.path());
  return out;
}

class LpdRootSafety : public lpd_test::LpdKindTest {
 protected:
  // The install directory, the spool root as Debian ships it, root's
  // directory outside it with two files only root may read.
  PrintSystem& Prepare() {
    mkdir(kSuite.c_str(), 0755);
    mkdir((kSuite + "/filters").c_str(), 0755);
    harness::WriteFile(kSuite + "/filters/lumivex-ps", "#!/bin/sh\ncat\n", 0755);
    LoadSettings(kSuite.c_str(), kSettingsSystemOnly);
    EXPECT_EQ(chown(kRoot.c_str(), kLpUid, kLpGid), 0);
    EXPECT_EQ(chmod(kRoot.c_str(), 02775), 0);
    std::filesystem::remove_all(kOutside);
    mkdir(kOutside.c_str(), 0755);
    for (const std::string& secret : kSecrets) harness::WriteFile(secret, "secret\n", 0600);
    PrintSystem& d = lpd_test::Driver(id());
    d.Init();
    d.Open(0);
    d.SetOption("hold-restart", "1");
    return d;
  }
  LpdQueue* Add(PrintSystem& d, const char* name, const std::string& uri) {
    return static_cast<LpdQueue*>(d.AddQueue(name, "", uri.c_str(), "", nullptr, "PS", 0, 0));
  }
};

// The driver's printcap is a file in the spool root. Root writes it and its
// ".bak" by replacing them; lp has swapped in links or files of its own.
TEST_P(LpdRootSafety, ThePrintcapIsNeverWrittenThroughLpsLinksNorIntoLpsFiles) {
  RunWorld([&] {
    PrintSystem& d = Prepare();
    harness::MessageCapture quiet;
    const std::string old_text = kEntry;
    struct Case {
      const char* what;
      std::function<bool()> plant;  // run as lp
      bool added;
    };
    const Case cases[] = {
        {"links at printcap and printcap.bak",
         [] {
           return unlink(kPrintcap.c_str()) == 0 &&
                  symlink(kSecrets[0].c_str(), kPrintcap.c_str()) == 0 &&
                  symlink(kSecrets[1].c_str(), (kPrintcap + ".bak").c_str()) == 0;
         },
         false},
        {"a link at printcap.bak",
         [] { return symlink(kSecrets[1].c_str(), (kPrintcap + ".bak").c_str()) == 0; }, false},
        {"lp's file at printcap.bak",
         [] {
           harness::WriteFile(kPrintcap + ".bak", "lp's\n", 0666);
           return true;
         },
         true},
        {"lp's file at printcap",
         [&] {
           // Root's file goes; lp's takes its name, with the same text.
           if (unlink(kPrintcap.c_str()) != 0) return false;
           harness::WriteFile(kPrintcap, old_text, 0666);
           return true;
         },
         true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::filesystem::remove_all(kRoot + "/q");
      for (const std::string& name : {kPrintcap, kPrintcap + ".bak"})
        std::filesystem::remove(name);  // lp's links of the case before too
      for (const std::string& secret : kSecrets) harness::WriteFile(secret, "secret\n", 0600);
      harness::WriteFile(kPrintcap, old_text, 0644);
      d.SetOption("printcap", kPrintcap.c_str());
      const auto before = Outside();
      if (!AsLp(c.plant)) {
        ADD_FAILURE() << "lp could not plant its files";
        continue;
      }
      // lp's own file, as lp holds it open.
      Fd lps_backup(open((kPrintcap + ".bak").c_str(), O_RDONLY | O_NOFOLLOW));
      EXPECT_EQ(Add(d, "q", "socket://p") != nullptr, c.added);
      EXPECT_EQ(Outside(), before);
      for (const std::string& name : {kPrintcap, kPrintcap + ".bak"}) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // lp's link
        if (!c.added && st.st_uid == kLpUid) continue;                        // untouched
        EXPECT_EQ(st.st_uid, 0u) << name;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
      }
      if (c.added) {
        EXPECT_EQ(harness::ReadFile(kPrintcap + ".bak"), old_text);
        EXPECT_NE(harness::ReadFile(kPrintcap).find("q:"), std::string::npos);
      }
      if (lps_backup) {
        char text[16] = "";
        EXPECT_EQ(pread(lps_backup.get(), text, sizeof text - 1, 0), 5);
        EXPECT_STREQ(text, "lp's\n");
      }
    }

    // An included file in the spool root: its write does not go through
    // lp's link either, whatever becomes of the queue.
    SCOPED_TRACE("a link at an included file");
    for (const std::string& secret : kSecrets) harness::WriteFile(secret, "secret\n", 0600);
    const std::string main = kSuite + "/main.pc", included = kRoot + "/more.pc";
    harness::WriteFile(main, "include " + included + "\n", 0644);
    std::filesystem::remove(included);
    harness::WriteFile(included, "other:sd=/var/spool/lpd/other:lp=/dev/null:sh:\n", 0644);
    d.SetOption("printcap", main.c_str());
    const auto before = Outside();
    EXPECT_TRUE(AsLp([&] {
      return unlink(included.c_str()) == 0 && symlink(kSecrets[0].c_str(), included.c_str()) == 0;
    }));
    Add(d, "r", "socket://p");
    EXPECT_EQ(Outside(), before);
    d.Close();
    FreeSettings();
    return 0;
  });
}

// Where hard links are not protected (fs.protected_hardlinks=0, the
// kernel's own default), lp can give any file on the spool root's file
// system a second name there: the test makes the link lp could make. Root
// reads the file at the printcap's name to keep a copy; the copy must not
// hand the content of root's or another user's file to lp.
TEST_P(LpdRootSafety, AnotherFilesSecondNameAtThePrintcapIsNeverCopied) {
  RunWorld([&] {
    PrintSystem& d = Prepare();
    harness::MessageCapture quiet;
    struct Case {
      const char* what;
      const char* queue;
      uid_t uid;
      gid_t gid;
      mode_t mode;
    };
    const Case cases[] = {
        {"root's file, for its group only", "q1", 0, 0, 0640},
        {"another user's own file", "q2", 1000, 1000, 0600},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      for (const std::string& name : {kPrintcap, kPrintcap + ".bak"}) std::filesystem::remove(name);
      harness::WriteFile(kSecrets[0], "secret\n", c.mode);
      EXPECT_EQ(chown(kSecrets[0].c_str(), c.uid, c.gid), 0);
      EXPECT_EQ(link(kSecrets[0].c_str(), kPrintcap.c_str()), 0);
      d.SetOption("printcap", kPrintcap.c_str());
      const auto before = Outside();
      Add(d, c.queue, "socket://p");
      EXPECT_EQ(Outside(), before);
      // Whatever lp can read in its directory, the secret is not in it.
      EXPECT_TRUE(AsLp([] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 kRoot, std::filesystem::directory_options::skip_permission_denied)) {
          if (!entry.is_regular_file()) continue;
          Fd fd(open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
          if (!fd) continue;
          char text[64] = "";
          if (read(fd.get(), text, sizeof text - 1) > 0 &&
              std::string(text).find("secret") != std::string::npos)
            return false;
        }
        return true;
      }));
      std::filesystem::remove(kPrintcap);
    }
    d.Close();
    FreeSettings();
    return 0;
  });
}

// A printcap that root made a link in directories only root can write is
// written through to its target, and stays a link.
TEST_P(LpdRootSafety, RootsOwnPrintcapLinkKeepsWorking) {
  RunWorld([&] {
    PrintSystem& d = Prepare();
    mkdir((kSuite + "/real").c_str(), 0755);
    harness::WriteFile(kSuite + "/real/printcap", kEntry, 0644);
    EXPECT_EQ(symlink("real/printcap", (kSuite + "/printcap").c_str()), 0);
    d.SetOption("printcap", (kSuite + "/printcap").c_str());
    EXPECT_NE(Add(d, "q", "socket://p"), nullptr);
    struct stat st;
    EXPECT_EQ(lstat((kSuite + "/printcap").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(harness::ReadFile(kSuite + "/real/printcap").find("q:"), std::string::npos);
    EXPECT_EQ(harness::ReadFile(kSuite + "/printcap.bak"), kEntry);
    d.Close();
    FreeSettings();
    return 0;
  });
}

// A "file:" device below the spool root: lp has put a link at a directory
// of its path, or at the file's own name.
TEST_P(LpdRootSafety, AFileDeviceIsNeverMadeThroughLpsLinks) {
  RunWorld([&] {
    PrintSystem& d = Prepare();
    struct Case {
      const char* what;
      std::function<bool()> plant;  // run as lp
      std::string uri;
      const char* message;
      // A hard link lp can make only where they are not protected
      // (fs.protected_hardlinks=0): the test makes it.
      bool unprotected = false;
    };
    const Case cases[] = {
        {"a link at a directory",
         [] { return symlink(kOutside.c_str(), (kRoot + "/out").c_str()) == 0; },
         "file:" + kRoot + "/out/dev.prn",
         "Unable to add queue 'dev': /var/spool/lpd/out is a link that another user could have "
         "placed."},
        {"a link at the file",
         [] { return symlink((kOutside + "/dev.prn").c_str(), (kRoot + "/dev.prn").c_str()) == 0; },
         "file:" + kRoot + "/dev.prn",
         "Unable to add queue 'dev': /var/spool/lpd/dev.prn is a link that another user could "
         "have placed."},
        {"a second name of root's file at the file",
         [] { return link(kSecrets[0].c_str(), (kRoot + "/other.prn").c_str()) == 0; },
         "file:" + kRoot + "/other.prn",
         "Unable to add queue 'dev': /var/spool/lpd/other.prn is a link that another user could "
         "have placed.",
         true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto before = Outside();
      const std::string printcap = harness::ReadFile("/etc/printcap");
      if (!(c.unprotected ? c.plant() : AsLp(c.plant))) {
        ADD_FAILURE() << "lp could not plant its link";
        continue;
      }
      harness::MessageCapture capture;
      EXPECT_EQ(Add(d, "dev", c.uri), nullptr);
      EXPECT_EQ(capture.messages(), std::vector<std::string>{c.message});
      EXPECT_EQ(Outside(), before);
      EXPECT_EQ(harness::ReadFile("/etc/printcap"), printcap);
      EXPECT_FALSE(harness::FileExists(kRoot + "/dev"));
    }

    // lp's own directory holds the device; a queue that is not made takes
    // away the file it made, and only that.
    EXPECT_TRUE(AsLp([] { return mkdir((kRoot + "/devs").c_str(), 0755) == 0; }));
    mkdir("/etc/printcap.bak", 0755);  // no copy, no printcap written
    EXPECT_EQ(Add(d, "dev", "file:" + kRoot + "/devs/dev.prn"), nullptr);
    EXPECT_FALSE(harness::FileExists(kRoot + "/devs/dev.prn"));
    rmdir("/etc/printcap.bak");
    EXPECT_NE(Add(d, "dev", "file:" + kRoot + "/devs/dev.prn"), nullptr);
    struct stat st;
    EXPECT_EQ(lstat((kRoot + "/devs/dev.prn").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Root's link in directories only root can write is followed.
    mkdir((kSuite + "/real").c_str(), 0755);
    EXPECT_EQ(symlink("real", (kSuite + "/devices").c_str()), 0);
    EXPECT_NE(Add(d, "dev2", "file:" + kSuite + "/devices/dev.prn"), nullptr);
    EXPECT_TRUE(harness::FileExists(kSuite + "/real/dev.prn"));
    d.Close();
    FreeSettings();
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdRootSafety,
                         ::testing::Values(harness::LpdKind::kLprng, harness::LpdKind::kBsd),
                         [](const auto& info) {
                           return info.param == harness::LpdKind::kLprng ? "Lprng" : "Bsd";
                         });

}  // namespace
