// What root writes by name under a spool root that lp may write (lp:lp 2775,
// as Debian ships /var/spool/lpd), with the real lpd of each kind: lp (uid 7)
// puts links and files of its own at the names root is about to use. Root
// never writes through such a link, never leaves its content in a file of
// lp's, and files of root's outside the root keep content, owner and mode.
// Links that root made in directories only root can write keep working.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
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

std::string OwnerAndMode(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
         std::to_string(st.st_mode);
}

std::string State(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  return OwnerAndMode(path) + " " +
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
  // Runs body in a world with the driver prepared, and closes it after.
  void RunPrepared(const std::function<void(PrintSystem&)>& body) {
    RunWorld([&] {
      PrintSystem& d = Prepare();
      body(d);
      d.Close();
      FreeSettings();
      return 0;
    });
  }
  LpdQueue* Add(PrintSystem& d, const char* name, const std::string& uri) {
    return static_cast<LpdQueue*>(d.AddQueue(name, "", uri.c_str(), "", nullptr, "PS", 0, 0));
  }
};

// The driver's printcap is a file in the spool root. Root writes it and its
// ".bak" by replacing them; lp has swapped in links or files of its own.
TEST_P(LpdRootSafety, ThePrintcapIsNeverWrittenThroughLpsLinksNorIntoLpsFiles) {
  RunPrepared([&](PrintSystem& d) {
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
  });
}

// Where hard links are not protected (fs.protected_hardlinks=0, the
// kernel's own default), lp can give any file on the spool root's file
// system a second name there: the test makes the link lp could make. Root
// reads the file at the printcap's name to keep a copy; the copy must not
// hand the content of root's or another user's file to lp.
TEST_P(LpdRootSafety, AnotherFilesSecondNameAtThePrintcapIsNeverCopied) {
  RunPrepared([&](PrintSystem& d) {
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
  });
}

// A printcap that root made a link in directories only root can write is
// written through to its target, and stays a link.
TEST_P(LpdRootSafety, RootsOwnPrintcapLinkKeepsWorking) {
  RunPrepared([&](PrintSystem& d) {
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
  });
}

// A "file:" device below the spool root: lp has put a link at a directory
// of its path, or at the file's own name.
TEST_P(LpdRootSafety, AFileDeviceIsNeverMadeThroughLpsLinks) {
  RunPrepared([&](PrintSystem& d) {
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
  });
}

// An include line that another user could have written leads root nowhere:
// not into a file of root's that lp names (read as queues, rewritten in the
// printcap layout at another mode, copied to a ".bak"), whatever way the
// line takes to it. lp (uid 7) writes the spool root and what it holds.
TEST_P(LpdRootSafety, AnIncludeAnotherUserCouldHaveWrittenLeadsRootNowhere) {
  RunPrepared([&](PrintSystem& d) {
    // A root-only file in a directory only root can write, shadow-like.
    const std::string secret = kOutside + "/file0";
    const std::string shadow = "root:$6$salt$hash:19000:0:99999:7:::\ndaemon:*:19000::::::\n";
    const std::string lps = kRoot + "/lps.pc";  // a printcap of lp's
    const std::string grp = "/var/spool/grp";   // root's, group-writable by lp
    // A directory only root can write, and a file in it.
    const std::string roots = "/var/spool/roots", held = roots + "/pc";
    struct Case {
      const char* what;
      std::string main;                // the driver's printcap; its includes follow
      std::function<void()> plant;     // makes the files, as their owners would
      std::string message;             // the message naming the refused include
    };
    auto as_lp = [](const std::string& path, const std::string& text) {
      EXPECT_TRUE(AsLp([&] {
        std::filesystem::remove(path);
        harness::WriteFile(path, text, 0644);
        return true;
      }));
    };
    const std::string not_read = " is not read: the line that includes it, in ";
    const std::string by_other = ", may have been written by another user.";
    // Root's include of a file reached only through root's directories, whose
    // own owner or mode lets another user write it.
    auto held_as = [&](mode_t mode, uid_t owner) {
      return [=] {
        mkdir(roots.c_str(), 0755);
        harness::WriteFile(held, "include " + secret + "\n", mode);
        EXPECT_EQ(chown(held.c_str(), owner, owner == 0 ? 0 : kLpGid), 0);
        harness::WriteFile("/etc/printcap", kEntry + "include " + held + "\n");
      };
    };
    const Case cases[] = {
        {"lp's printcap in the spool root names root's file", kPrintcap,
         [&] { as_lp(kPrintcap, kEntry + "include " + secret + "\n"); },
         "printcap: " + secret + not_read + kPrintcap + by_other},
        {"through a directory link of lp's", kPrintcap,
         [&] {
           EXPECT_TRUE(AsLp([] { return symlink(kOutside.c_str(), (kRoot + "/out").c_str()) == 0; }));
           as_lp(kPrintcap, kEntry + "include " + kRoot + "/out/file0\n");
         },
         "printcap: " + kRoot + "/out/file0" + not_read + kPrintcap + by_other},
        {"a relative path with ..", kPrintcap,
         [&] { as_lp(kPrintcap, kEntry + "include ../../../var/spool/outside/file0\n"); },
         "printcap: ../../../var/spool/outside/file0" + not_read + kPrintcap + by_other},
        {"the printcap itself", kPrintcap,
         [&] { as_lp(kPrintcap, kEntry + "include " + kPrintcap + "\ninclude " + secret + "\n"); },
         "printcap: " + kPrintcap + not_read + kPrintcap + by_other},
        {"/dev/zero", kPrintcap, [&] { as_lp(kPrintcap, kEntry + "include /dev/zero\n"); },
         "printcap: /dev/zero" + not_read + kPrintcap + by_other},
        {"root's include into the spool root, lp's file there", "/etc/printcap",
         [&] {
           harness::WriteFile("/etc/printcap", kEntry + "include " + lps + "\n");
           as_lp(lps, "lpq:sd=/var/spool/lpd/lpq:lp=/dev/null:\ninclude " + secret + "\n");
         },
         "printcap: " + secret + not_read + lps + by_other},
        {"two deep, the second file lp's", "/etc/printcap",
         [&] {
           harness::WriteFile("/etc/printcap.2", "include " + lps + "\n");
           harness::WriteFile("/etc/printcap", kEntry + "include /etc/printcap.2\n");
           as_lp(lps, "include " + secret + "\n");
         },
         "printcap: " + secret + not_read + lps + by_other},
        {"root's file in a directory lp's group can write", "/etc/printcap",
         [&] {
           mkdir(grp.c_str(), 0775);
           EXPECT_EQ(chown(grp.c_str(), 0, kLpGid), 0);
           EXPECT_EQ(chmod(grp.c_str(), 0775), 0);
           harness::WriteFile(grp + "/pc", "include " + secret + "\n");
           harness::WriteFile("/etc/printcap", kEntry + "include " + grp + "/pc\n");
         },
         "printcap: " + secret + not_read + grp + "/pc" + by_other},
        {"root's file in root's directory inside the spool root", "/etc/printcap",
         [&] {
           // lp can rename the directory and put one of its own in its place.
           mkdir((kRoot + "/roots").c_str(), 0755);
           harness::WriteFile(kRoot + "/roots/pc", "include " + secret + "\n");
           harness::WriteFile("/etc/printcap", kEntry + "include " + kRoot + "/roots/pc\n");
         },
         "printcap: " + secret + not_read + kRoot + "/roots/pc" + by_other},
        {"root's include through lp's link", "/etc/printcap",
         [&] {
           EXPECT_TRUE(AsLp([] { return symlink(kOutside.c_str(), (kRoot + "/out").c_str()) == 0; }));
           harness::WriteFile("/etc/printcap", kEntry + "include " + kRoot + "/out/file0\n");
         },
         "printcap: " + kRoot + "/out/file0 is not read: another user could have put it there."},
        // A hard link lp can make only where they are not protected
        // (fs.protected_hardlinks=0): the test makes it.
        {"root's include naming a second name of root's file", "/etc/printcap",
         [&] {
           EXPECT_EQ(link(secret.c_str(), (kRoot + "/inc").c_str()), 0);
           harness::WriteFile("/etc/printcap", kEntry + "include " + kRoot + "/inc\n");
         },
         "printcap: " + kRoot + "/inc is not read: another user could have put it there."},
        {"root's file its group can write", "/etc/printcap", held_as(0664, 0),
         "printcap: " + secret + not_read + held + by_other},
        {"root's file anybody can write", "/etc/printcap", held_as(0666, 0),
         "printcap: " + secret + not_read + held + by_other},
        {"lp's file in root's directory", "/etc/printcap", held_as(0644, kLpUid),
         "printcap: " + secret + not_read + held + by_other},
    };
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      for (const std::string& name :
           {kPrintcap, kPrintcap + ".bak", kRoot + "/out", kRoot + "/inc", lps, lps + ".bak"})
        std::filesystem::remove(name);
      std::filesystem::remove_all(grp);
      std::filesystem::remove_all(roots);
      std::filesystem::remove_all(kRoot + "/roots");
      harness::WriteFile(secret, shadow, 0600);
      harness::WriteFile("/etc/printcap", kEntry);
      c.plant();
      const auto before = Outside();
      const std::string held_before = OwnerAndMode(held);
      const std::string queue = "q" + std::to_string(n++);
      harness::MessageCapture capture;
      // lp's printcap is read as the driver's, or /etc/printcap again.
      d.SetOption("printcap", c.main.c_str());
      EXPECT_NE(Add(d, queue.c_str(), "socket://p"), nullptr);
      EXPECT_EQ(Outside(), before);  // byte- and mode-identical, no ".bak" beside it
      // Rewritten in the printcap layout, it keeps its owner and mode.
      EXPECT_EQ(OwnerAndMode(held), held_before);
      EXPECT_EQ(d.FindQueue("root"), nullptr);
      EXPECT_EQ(d.FindQueue("daemon"), nullptr);
      EXPECT_NE(d.FindQueue("lp"), nullptr);
      EXPECT_NE(std::find(capture.messages().begin(), capture.messages().end(), c.message),
                capture.messages().end())
          << ::testing::PrintToString(capture.messages());
      // The include line stays in the file it was read from.
      const std::string written = harness::ReadFile(c.main);
      EXPECT_NE(written.find(queue + ":"), std::string::npos) << written;
      const size_t include = c.message.find(" is not read");
      const std::string named = c.message.substr(std::string("printcap: ").size(),
                                                 include - std::string("printcap: ").size());
      for (const std::string& file : {c.main, lps, grp + "/pc", kRoot + "/roots/pc", held})
        if (harness::FileExists(file) && harness::ReadFile(file).find(named) != std::string::npos) {
          EXPECT_NE(harness::ReadFile(file).find("include " + named + "\n"), std::string::npos)
              << file;
        }
    }

    SCOPED_TRACE("lp's printcap a link to root's file");
    std::filesystem::remove(kPrintcap);
    harness::WriteFile("/etc/printcap", kEntry);
    EXPECT_TRUE(AsLp([&] { return symlink(secret.c_str(), kPrintcap.c_str()) == 0; }));
    const auto before = Outside();
    harness::MessageCapture capture;
    d.SetOption("printcap", kPrintcap.c_str());
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"printcap: " + kPrintcap +
                                       " is not read: another user could have put it there."});
    EXPECT_EQ(d.FindQueue("root"), nullptr);
    EXPECT_EQ(Add(d, "z", "socket://p"), nullptr);
    EXPECT_EQ(Outside(), before);
  });
}

// Root's own includes in files and directories only root can write keep
// working: both files are read and written, and each keeps its mode.
TEST_P(LpdRootSafety, RootsOwnIncludesKeepWorkingAndFilesKeepTheirModes) {
  RunPrepared([&](PrintSystem& d) {
    mkdir("/etc/printcap.d", 0755);
    harness::WriteFile("/etc/printcap.d/local", "loc:sd=/var/spool/lpd/loc:lp=/dev/null:sh:\n",
                       0600);
    harness::WriteFile("/etc/printcap", kEntry + "include printcap.d/../printcap.d/local\n", 0640);
    EXPECT_EQ(chown("/etc/printcap", 0, kLpGid), 0);
    // A relative include is found from the working directory, as lpd finds it.
    EXPECT_EQ(chdir("/etc"), 0);
    d.SetOption("printcap", "/etc/printcap");
    EXPECT_NE(d.FindQueue("loc"), nullptr);
    EXPECT_NE(Add(d, "q", "socket://p"), nullptr);
    EXPECT_NE(harness::ReadFile("/etc/printcap").find("q:"), std::string::npos);
    EXPECT_NE(harness::ReadFile("/etc/printcap").find("include printcap.d/../printcap.d/local\n"),
              std::string::npos);
    struct stat st;
    EXPECT_EQ(stat("/etc/printcap", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, kLpGid);
    EXPECT_EQ(stat("/etc/printcap.d/local", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(harness::ReadFile("/etc/printcap.d/local.bak"),
              "loc:sd=/var/spool/lpd/loc:lp=/dev/null:sh:\n");
    EXPECT_EQ(chdir("/"), 0);
  });
}

// lp's printcap far larger than any real one (sparse, so it costs lp
// nothing): root neither reads it nor copies it aside, and says so.
TEST_P(LpdRootSafety, APrintcapFarLargerThanAnyIsNotRead) {
  RunPrepared([&](PrintSystem& d) {
    const off_t huge = off_t{256} << 20;
    auto grow = [&] {
      EXPECT_TRUE(AsLp([&] {
        std::filesystem::remove(kPrintcap);
        Fd fd(open(kPrintcap.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        return fd && write(fd.get(), kEntry.data(), kEntry.size()) > 0 &&
               ftruncate(fd.get(), huge) == 0;
      }));
    };
    auto peak_kb = [] {
      struct rusage usage {};
      getrusage(RUSAGE_SELF, &usage);
      return usage.ru_maxrss;
    };
    const long peak_before = peak_kb();
    const auto start = std::chrono::steady_clock::now();

    // Swapped in before root reads it.
    grow();
    {
      harness::MessageCapture capture;
      d.SetOption("printcap", kPrintcap.c_str());
      EXPECT_EQ(capture.messages(),
                std::vector<std::string>{"printcap: " + kPrintcap +
                                         " is larger than 4194304 bytes; it is not read."});
    }
    EXPECT_EQ(Add(d, "q", "socket://p"), nullptr);

    // Swapped in after root read it, before the copy is made.
    harness::WriteFile(kPrintcap, kEntry, 0644);
    d.SetOption("printcap", kPrintcap.c_str());
    EXPECT_NE(d.FindQueue("lp"), nullptr);
    grow();
    EXPECT_EQ(Add(d, "r", "socket://p"), nullptr);
    EXPECT_FALSE(harness::FileExists(kPrintcap + ".bak"));
    struct stat st;
    EXPECT_EQ(stat(kPrintcap.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, huge);

    // Loose bounds: reading the file whole took seconds and a gigabyte.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_LT(peak_kb() - peak_before, 64L << 10);

    // The bound itself: a file of exactly 4 MiB is read, one byte more is not.
    for (const size_t size : {size_t{4} << 20, (size_t{4} << 20) + 1}) {
      SCOPED_TRACE(size);
      EXPECT_TRUE(AsLp([&] {
        std::filesystem::remove(kPrintcap);
        Fd fd(open(kPrintcap.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        const std::string text = kEntry + "#" + std::string(size - kEntry.size() - 2, 'x') + "\n";
        return fd && write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(size);
      }));
      harness::MessageCapture capture;
      d.SetOption("printcap", kPrintcap.c_str());
      if (size == size_t{4} << 20) {
        EXPECT_TRUE(capture.messages().empty()) << capture.messages().front();
        EXPECT_NE(d.FindQueue("lp"), nullptr);
      } else {
        EXPECT_EQ(capture.messages(),
                  std::vector<std::string>{"printcap: " + kPrintcap +
                                           " is larger than 4194304 bytes; it is not read."});
      }
    }
  });
}

// What runs when the library next says something (set for one call).
std::function<void()> g_on_message;

int RunOnMessage(const char*, va_list) {
  if (auto fn = std::exchange(g_on_message, nullptr)) fn();
  return 0;
}

// A queue that is not made takes away the device file and the spool
// directory it made, and only those: lp has put its own at their names
// meanwhile (in lp's directories), and they survive.
TEST_P(LpdRootSafety, AFailedAddRemovesOnlyWhatItMade) {
  RunPrepared([&](PrintSystem& d) {
    const std::string devs = kRoot + "/devs", device = devs + "/dev.prn";
    const std::string spool = kRoot + "/dev";
    EXPECT_TRUE(AsLp([&] { return mkdir(devs.c_str(), 0755) == 0; }));
    // The printcap read is no longer a file when it is written: the add
    // fails after both were made, and says so first.
    std::filesystem::remove("/etc/printcap");
    EXPECT_EQ(mkfifo("/etc/printcap", 0644), 0);
    g_on_message = [&] {
      EXPECT_TRUE(AsLp([&] {
        if (unlink(device.c_str()) != 0 || rename(spool.c_str(), (spool + ".root").c_str()) != 0)
          return false;
        harness::WriteFile(device, "lp's\n", 0644);
        return mkdir(spool.c_str(), 0755) == 0;
      }));
    };
    SetMessageHandler(RunOnMessage);
    EXPECT_EQ(Add(d, "dev", "file:" + device), nullptr);
    SetMessageHandler(nullptr);
    EXPECT_EQ(g_on_message, nullptr) << "the add failed without a message";
    struct stat st;
    EXPECT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kLpUid);
    EXPECT_EQ(harness::ReadFile(device), "lp's\n");
    EXPECT_EQ(lstat(spool.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kLpUid);
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdRootSafety,
                         ::testing::Values(harness::LpdKind::kLprng, harness::LpdKind::kBsd),
                         [](const auto& info) {
                           return info.param == harness::LpdKind::kLprng ? "Lprng" : "Bsd";
                         });

}  // namespace
