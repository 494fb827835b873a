#include "jobs/bsd_options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/printer.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "jobs/backend_init.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "printsys/queue_option_list.h"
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
  Queue queue_;
};

TEST_F(BsdOptionsFileTest, TheLineIsParsedTheArgumentReplacedAndTheFileRemoved) {
  harness::WriteFile("/tmp/tessarin-jobopts-12345", "media=A4 duplex \nlater=ignored\n");
  std::string entry = "-i12345";
  char* argument = entry.data();
  EXPECT_TRUE(ReadBsdOptionsFile(&queue_, "12345", &argument));
  EXPECT_EQ(OptionsOf(&queue_), (Options{{"media", "A4"}, {"duplex", "true"}}));
  EXPECT_STREQ(argument, "-jmedia=A4 duplex ");
  EXPECT_EQ(argument, BsdOptionsArgument());
  EXPECT_FALSE(harness::FileExists("/tmp/tessarin-jobopts-12345"));
  EXPECT_TRUE(messages().empty());
}

TEST_F(BsdOptionsFileTest, ALongLineIsCutAt1021Characters) {
  std::string line = "a=" + std::string(1100, 'x');
  harness::WriteFile("/tmp/tessarin-jobopts-7", line);
  char* argument = nullptr;
  EXPECT_TRUE(ReadBsdOptionsFile(&queue_, "7", &argument));
  EXPECT_EQ(std::string(argument), "-j" + line.substr(0, 1021));
}

TEST_F(BsdOptionsFileTest, OnlyADecimalNumberNamesAFile) {
  mkdir("/tmp/sub", 0755);
  mkdir("/tmp/tessarin-jobopts-1", 0755);
  harness::WriteFile("/tmp/tessarin-jobopts-12x", "evil=1");
  harness::WriteFile("/tmp/tessarin-jobopts-", "evil=1");
  harness::WriteFile("/tmp/sub/x", "evil=1");
  harness::WriteFile("/tmp/tessarin-jobopts- 5", "evil=1");
  for (const char* text : {"12x", "", "1/../sub/x", " 5", "-5"}) {
    char* argument = nullptr;
    EXPECT_FALSE(ReadBsdOptionsFile(&queue_, text, &argument)) << text;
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
        [&] { return ReadBsdOptionsFile(&queue_, text, &argument) ? 1 : 0; }, false, 5000);
    EXPECT_EQ(status, 0) << text;
    EXPECT_FALSE(ReadBsdOptionsFile(&queue_, text, &argument)) << text;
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

TEST_F(BsdOptionsFileTest, AMissingFileIsPassedOverSilently) {
  char* argument = nullptr;
  EXPECT_FALSE(ReadBsdOptionsFile(&queue_, "999", &argument));
  EXPECT_TRUE(messages().empty());
}

TEST_F(BsdOptionsFileTest, AFileThatCannotBeRemovedIsReported) {
  // Writable by everyone, but in sticky /tmp only root may remove it.
  harness::WriteFile("/tmp/tessarin-jobopts-55", "copies=3", 0666);
  ASSERT_EQ(chmod("/tmp/tessarin-jobopts-55", 0666), 0);
  int status = harness::RunInChild(
      [&] {
        char* argument = nullptr;
        if (!ReadBsdOptionsFile(&queue_, "55", &argument)) return 1;
        if (OptionsOf(&queue_) != Options{{"copies", "3"}}) return 2;
        return messages() == std::vector<std::string>{
                                 "Failed to remove BSD options file: /tmp/tessarin-jobopts-55"}
                   ? 0
                   : 3;
      },
      true, 5000);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(harness::FileExists("/tmp/tessarin-jobopts-55"));
}

TEST_F(BsdOptionsFileTest, OnlyBsdLprReadsTheFile) {
  Printer printer;
  printer.queue = &queue_;
  for (int system : {kPrintSystemCups, kPrintSystemLprng, kPrintSystemBsd}) {
    harness::WriteFile("/tmp/tessarin-jobopts-600", "duplex");
    std::string entry = "-i600";
    std::vector<char*> argv = {const_cast<char*>("serialprint"), entry.data(), nullptr};
    ApplyJobArguments(&printer, argv.data(), system, false);
    bool read = system == kPrintSystemBsd;
    EXPECT_EQ(harness::FileExists("/tmp/tessarin-jobopts-600"), !read) << system;
    EXPECT_STREQ(argv[1], read ? "-jduplex" : "-i600");
    EXPECT_EQ(OptionsOf(&queue_).size(), read ? 1u : 0u);
  }
}

}  // namespace
}  // namespace lumivex
