#include "jobs/bsd_options_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/printer.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/spooler_args.h"
#include "jobs/backend_init.h"
#include "printsys/lpd/lpd_print_system.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "printsys/queue_option_list.h"
#include "runtime/handles.h"
#include "runtime/messages.h"

namespace lumivex {
namespace {

using queue_test::Options;
using queue_test::OptionsOf;

class BsdOptionsFileTest : public testing::Test {
 protected:
  const std::vector<std::string>& messages() const { return capture_.messages(); }
  harness::MessageCapture capture_;
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  }
  // /tmp lasts as long as the process: what the cases plant at options
  // file names would meet the next test that lists or draws them.
  void TearDown() override {
    for (const std::string& name : harness::ListDir("/tmp")) {
      if (!name.starts_with("tessarin-jobopts-")) continue;
      const std::string path = "/tmp/" + name;
      umount2(path.c_str(), MNT_DETACH);
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  Queue queue_;
};

TEST_F(BsdOptionsFileTest, TheLineIsParsedTheArgumentReplacedAndTheFileRemoved) {
  harness::WriteFile("/tmp/tessarin-jobopts-12345", "media=A4 duplex \nlater=ignored\n");
  std::string entry = "-i12345";
  char* argument = entry.data();
  EXPECT_TRUE(ReadBsdOptionsFile(&queue_, "12345", &argument, "root"));
  EXPECT_EQ(OptionsOf(&queue_), (Options{{"media", "A4"}, {"duplex", "true"}}));
  EXPECT_STREQ(argument, "-jmedia=A4 duplex ");
  EXPECT_EQ(argument, BsdOptionsArgument());
  EXPECT_FALSE(harness::FileExists("/tmp/tessarin-jobopts-12345"));
  EXPECT_TRUE(messages().empty());
}

TEST_F(BsdOptionsFileTest, ALongLineIsCutAt1021Characters) {
  const std::string cut = "BSD options file /tmp/tessarin-jobopts-7: only the first 1021 "
                          "characters of its line are read";
  for (const size_t length : {1020u, 1021u, 1022u, 1100u}) {
    SCOPED_TRACE(length);
    std::string line = "a=" + std::string(length - 2, 'x');
    harness::WriteFile("/tmp/tessarin-jobopts-7", line + "\nb=2\n");
    char* argument = nullptr;
    const size_t before = messages().size();
    EXPECT_TRUE(ReadBsdOptionsFile(&queue_, "7", &argument, "root"));
    EXPECT_EQ(std::string(argument), "-j" + line.substr(0, 1021));
    EXPECT_EQ(messages().size(), before + (length > 1021 ? 1 : 0));
    if (length > 1021 && !messages().empty()) {
      EXPECT_EQ(messages().back(), cut);
    }
  }
}

// Bytes that fn's read calls took in, by this thread's I/O accounting; -1
// when that cannot be read. The accounting file's own read is taken off.
long long BytesReadBy(const std::function<void()>& fn) {
  auto sample = [](long long* taken) {
    Fd io(open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC));
    char text[512];
    const ssize_t got = io ? read(io.get(), text, sizeof text - 1) : -1;
    if (got <= 0) return -1LL;
    text[got] = '\0';
    long long rchar = -1;
    if (sscanf(text, "rchar: %lld", &rchar) != 1) return -1LL;
    *taken = got;
    return rchar;
  };
  long long taken = 0, unused = 0;
  const long long before = sample(&taken);
  fn();
  const long long after = sample(&unused);
  return before < 0 || after < 0 ? -1 : after - before - taken;
}

// A job's user may leave a file of any size at its own number: reading
// stops at the line's limit, so a huge file with no line end (a sparse one
// here, as big as the file system lets it be) costs no more than a small
// one. The bytes the reader takes in are counted: reading the huge file
// takes in what reading a file of just the line's limit does.
TEST_F(BsdOptionsFileTest, AHugeFileWithoutALineEndIsReadOnlyToTheLimit) {
  const std::string path = "/tmp/tessarin-jobopts-8";
  const std::string limit = "media=A4 " + std::string(1022 - 9, 'x');
  const std::string cut =
      "BSD options file " + path + ": only the first 1021 characters of its line are read";
  const int status = harness::RunInChild(
      [&] {
        auto read_file = [&](long long size) {
          harness::WriteFile(path, limit, 0600);
          if (truncate(path.c_str(), size) != 0) return -1LL;
          char* argument = nullptr;
          bool read = false;
          const long long bytes =
              BytesReadBy([&] { read = ReadBsdOptionsFile(&queue_, "8", &argument, "root"); });
          if (!read || argument != "-j" + limit.substr(0, 1021) || messages().empty() ||
              messages().back() != cut)
            return -2LL;
          return bytes;
        };
        read_file(1022);  // the user database and the messages are loaded once
        const long long at_limit = read_file(1022);
        const long long huge = read_file(16LL << 30);
        if (at_limit >= 1022 && huge == at_limit) return 0;
        fprintf(stderr, "read: %lld at the limit, %lld from the huge file\n", at_limit, huge);
        return 1;
      },
      false, 5000);
  EXPECT_EQ(status, 0);
  unlink(path.c_str());
}

TEST_F(BsdOptionsFileTest, OnlyADecimalNumberNamesAFile) {
  mkdir("/tmp/sub", 0755);
  mkdir("/tmp/tessarin-jobopts-1", 0755);
  harness::WriteFile("/tmp/tessarin-jobopts-12x", "evil=1");
  harness::WriteFile("/tmp/tessarin-jobopts-", "evil=1");
  harness::WriteFile("/tmp/sub/x", "evil=1");
  harness::WriteFile("/tmp/tessarin-jobopts- 5", "evil=1");
  const std::string huge(5000, '9');  // a name too long for the system
  for (const char* text : {"12x", "", "1/../sub/x", " 5", "-5", "../../etc/shadow",
                           "99999999999999999999999", huge.c_str()}) {
    char* argument = nullptr;
    EXPECT_FALSE(ReadBsdOptionsFile(&queue_, text, &argument, "root")) << text;
    EXPECT_EQ(argument, nullptr);
  }
  EXPECT_TRUE(OptionsOf(&queue_).empty());
  EXPECT_TRUE(harness::FileExists("/tmp/tessarin-jobopts-12x"));
  EXPECT_TRUE(harness::FileExists("/tmp/tessarin-jobopts-"));
}

TEST_F(BsdOptionsFileTest, APlantedLinkDirectoryOrPipeIsNeitherReadNorRemoved) {
  harness::WriteFile("/tmp/secret", "evil=1");
  ASSERT_EQ(symlink("/tmp/secret", "/tmp/tessarin-jobopts-41"), 0);
  ASSERT_EQ(mkdir("/tmp/tessarin-jobopts-42", 0755), 0);
  ASSERT_EQ(mkfifo("/tmp/tessarin-jobopts-43", 0666), 0);
  std::string path = "/tmp/tessarin-jobopts-44";
  ASSERT_EQ(symlink("/tmp/no-such-file", path.c_str()), 0);
  for (const char* text : {"41", "42", "43", "44"}) {
    char* argument = nullptr;
    // A pipe must not stop the reader; the child is killed if it hangs.
    int status = harness::RunInChild(
        [&] { return ReadBsdOptionsFile(&queue_, text, &argument, nullptr) ? 1 : 0; }, false, 5000);
    EXPECT_EQ(status, 0) << text;
    EXPECT_FALSE(ReadBsdOptionsFile(&queue_, text, &argument, nullptr)) << text;
  }
  EXPECT_TRUE(OptionsOf(&queue_).empty());
  struct stat st;
  EXPECT_EQ(lstat("/tmp/tessarin-jobopts-41", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(harness::ReadFile("/tmp/secret"), "evil=1");
  EXPECT_EQ(lstat("/tmp/tessarin-jobopts-42", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(lstat("/tmp/tessarin-jobopts-43", &st), 0);
  EXPECT_EQ(lstat("/tmp/tessarin-jobopts-44", &st), 0);
}

// The options file is removed only while its name still leads to it: once
// written (and the writing failed) or read, it may have made way for
// another user's file, which then stays as it is. The seams put that file
// at the name between the options file's checks and its removal.
TEST_F(BsdOptionsFileTest, AnotherUsersFileAtTheNameIsNotRemoved) {
  const std::string planted = "/tmp/planted";
  auto plant = [&](const std::string& path) {
    if (rename(planted.c_str(), path.c_str()) != 0) perror("rename");
  };
  const struct {
    const char* what;
    long long number;
    std::function<bool(const std::string& path)> use;  // in a child of its own
  } sides[] = {
      {"the writer's failure", 903,
       [&](const std::string&) {
         SetLpdJobOptionsNumberDraw([] { return std::optional<long long>(903); });
         SetLpdJobOptionsBeforeRemoval(plant);
         // The file may not grow past 4 bytes: the options are not written whole.
         const rlimit small{4, 4};
         signal(SIGXFSZ, SIG_IGN);
         return setrlimit(RLIMIT_FSIZE, &small) == 0 &&
                !WriteLpdJobOptionsFile("media=A4 duplex ", nullptr);
       }},
      {"the reader", 904,
       [&](const std::string& path) {
         harness::WriteFile(path, "media=A4", 0600);
         SetBsdOptionsFileBeforeRemoval(plant);
         char* argument = nullptr;
         return ReadBsdOptionsFile(&queue_, "904", &argument, "root") &&
                argument == std::string("-jmedia=A4");
       }},
  };
  for (const auto& side : sides) {
    SCOPED_TRACE(side.what);
    const std::string path = LpdJobOptionsPath(side.number);
    harness::WriteFile(planted, "Hostile=1 ", 0644);
    ASSERT_EQ(chown(planted.c_str(), harness::kNobodyUid, harness::kNogroupGid), 0);
    struct stat before;
    ASSERT_EQ(lstat(planted.c_str(), &before), 0);
    EXPECT_EQ(harness::RunInChild([&] { return side.use(path) ? 0 : 1; }), 0);
    EXPECT_FALSE(harness::FileExists(planted));  // the seam ran
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, harness::kNobodyUid);
    EXPECT_EQ(after.st_gid, harness::kNogroupGid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(harness::ReadFile(path), "Hostile=1 ");
    unlink(path.c_str());
  }
}

TEST_F(BsdOptionsFileTest, AMissingFileIsPassedOverSilently) {
  char* argument = nullptr;
  EXPECT_FALSE(ReadBsdOptionsFile(&queue_, "999", &argument, nullptr));
  EXPECT_TRUE(messages().empty());
}

TEST_F(BsdOptionsFileTest, AFileThatCannotBeRemovedIsReported) {
  // A mount point cannot be unlinked, not even by root.
  std::string path = "/tmp/tessarin-jobopts-55";
  harness::WriteFile(path, "copies=3", 0600);
  ASSERT_EQ(mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0);
  char* argument = nullptr;
  EXPECT_TRUE(ReadBsdOptionsFile(&queue_, "55", &argument, "root"));
  EXPECT_EQ(OptionsOf(&queue_), (Options{{"copies", "3"}}));
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to remove BSD options file: " + path});
  EXPECT_TRUE(harness::FileExists(path));
  umount(path.c_str());
}

// Anyone can create a file in /tmp, BSD lpd passes "-i0" with every job and
// any user may give "-i" with another job's number: only the job user's own
// file, writable by its owner alone, counts (root's only for root's jobs).
TEST_F(BsdOptionsFileTest, OnlyAPrivateRegularFileOfRootOrTheJobUserIsRead) {
  enum Kind { kFile, kSymlink, kFifo, kDirectory, kHardLink };
  struct Case {
    Kind kind;
    uid_t owner;
    mode_t mode;
    const char* job_user;
    const char* refusal;  // nullptr: read and removed
  };
  constexpr uid_t kRoot = 0, kDaemon = 1, kNobody = harness::kNobodyUid;
  const char* kType = "not a regular file";
  const char* kOwner = "not owned by the job's user";
  const char* kMode = "writable by group or others";
  const Case cases[] = {
      {kFile, kRoot, 0600, "root", nullptr},
      {kFile, kRoot, 0640, "root", nullptr},
      {kFile, kNobody, 0600, "nobody", nullptr},
      {kFile, kNobody, 0640, "nobody", nullptr},
      {kFile, kNobody, 0644, "nobody", nullptr},
      // Root's file for another user's job: "lpr -i<its number>" by nobody.
      {kFile, kRoot, 0600, "nobody", kOwner},
      {kFile, kRoot, 0640, "nobody", kOwner},
      {kFile, kRoot, 0644, nullptr, kOwner},
      {kFile, kRoot, 0600, "0", kOwner},
      {kFile, kNobody, 0600, "65534", kOwner},
      {kFile, kNobody, 0600, "root", kOwner},
      {kFile, kDaemon, 0600, "nobody", kOwner},
      {kFile, kDaemon, 0644, nullptr, kOwner},
      {kFile, kNobody, 0600, nullptr, kOwner},
      {kFile, kNobody, 0600, "no-such-user", kOwner},
      {kFile, kNobody, 0600, "", kOwner},
      {kFile, kRoot, 0620, "root", kMode},
      {kFile, kRoot, 0602, "root", kMode},
      {kFile, kNobody, 0620, "nobody", kMode},
      {kFile, kNobody, 0602, "nobody", kMode},
      {kFile, kNobody, 0666, "nobody", kMode},
      {kFile, kRoot, 0666, "root", kMode},
      {kSymlink, kRoot, 0600, "nobody", "a symbolic link"},
      {kFifo, kRoot, 0600, "nobody", kType},
      {kDirectory, kRoot, 0700, "nobody", kType},
      {kHardLink, kRoot, 0600, "nobody", "more than one link"},
  };
  int number = 700;
  for (const Case& c : cases) {
    std::string text = std::to_string(++number);
    std::string path = "/tmp/tessarin-jobopts-" + text;
    std::string target = "/tmp/target-" + text;
    switch (c.kind) {
      case kFile:
        harness::WriteFile(path, "media=A4");
        break;
      case kSymlink:
        harness::WriteFile(target, "media=A4", 0600);
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
      case kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case kDirectory:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
      case kHardLink:
        harness::WriteFile(target, "media=A4", 0600);
        ASSERT_EQ(link(target.c_str(), path.c_str()), 0);
        break;
    }
    if (c.kind != kSymlink) {
      ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    SCOPED_TRACE(path + " owner " + std::to_string(c.owner) + " mode " + std::to_string(c.mode) +
                 " user " + (c.job_user ? c.job_user : "(none)"));
    size_t before = messages().size();
    Queue queue;
    char* argument = nullptr;
    bool read = ReadBsdOptionsFile(&queue, text.c_str(), &argument, c.job_user);
    if (!c.refusal) {
      EXPECT_TRUE(read);
      EXPECT_EQ(OptionsOf(&queue), (Options{{"media", "A4"}}));
      EXPECT_STREQ(argument, "-jmedia=A4");
      EXPECT_FALSE(harness::FileExists(path));
      EXPECT_EQ(messages().size(), before);
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_TRUE(OptionsOf(&queue).empty());
    EXPECT_EQ(argument, nullptr);
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_EQ(messages().size(), before + 1);
    EXPECT_EQ(messages().back(), "Ignoring BSD options file " + path + ": " + c.refusal);
  }
}

TEST_F(BsdOptionsFileTest, OnlyBsdLprReadsTheFile) {
  Printer printer;
  printer.queue = &queue_;
  for (int system : {kPrintSystemCups, kPrintSystemLprng, kPrintSystemBsd}) {
    harness::WriteFile("/tmp/tessarin-jobopts-600", "duplex");
    std::string entry = "-i600";
    std::string user_flag = "-n", user = "root";
    std::vector<char*> argv = {const_cast<char*>("serialprint"), entry.data(), user_flag.data(),
                               user.data(), nullptr};
    ApplyJobArguments(&printer, argv.data(), system, false);
    bool read = system == kPrintSystemBsd;
    EXPECT_EQ(harness::FileExists("/tmp/tessarin-jobopts-600"), !read) << system;
    EXPECT_STREQ(argv[1], read ? "-jduplex" : "-i600");
    unlink("/tmp/tessarin-jobopts-600");
    EXPECT_EQ(OptionsOf(&queue_).size(), read ? 1u : 0u);
  }
}

// BSD lpd passes "-i" before "-n USER": the file is judged by the user that
// comes after it.
TEST_F(BsdOptionsFileTest, TheJobUserAfterDashIOwnsTheFile) {
  struct Case {
    std::vector<std::string> args;
    bool read;
  };
  const Case cases[] = {
      {{"-w132", "-i0", "-n", "nobody", "-j", "stdin"}, true},
      {{"-i0", "-n", "root", "-n", "nobody"}, true},
      {{"-i0", "-n", "nobody", "-n", "root"}, false},
      {{"-i0", "-n", "daemon"}, false},
      {{"-i0"}, false},
  };
  for (const Case& c : cases) {
    harness::WriteFile("/tmp/tessarin-jobopts-0", "duplex", 0600);
    ASSERT_EQ(chown("/tmp/tessarin-jobopts-0", harness::kNobodyUid, harness::kNogroupGid), 0);
    harness::SpoolerArgs args(c.args);
    Queue queue;
    Printer printer;
    printer.queue = &queue;
    ApplyJobArguments(&printer, args.argv(), kPrintSystemBsd, false);
    std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(harness::FileExists("/tmp/tessarin-jobopts-0"), !c.read) << shown;
    EXPECT_EQ(OptionsOf(&queue), (c.read ? Options{{"duplex", "true"}} : Options{})) << shown;
    unlink("/tmp/tessarin-jobopts-0");
  }
}

}  // namespace
}  // namespace lumivex
