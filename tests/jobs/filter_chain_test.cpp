#include "jobs/filter_chain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/process.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

// Stand-in filters (shell scripts) in the install directory's "filters".
class FilterChainTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    install_ = harness::ScratchDir("install");
    ASSERT_EQ(mkdir((install_ + "/filters").c_str(), 0755), 0);
    harness::FreshEtc();
    FreeSettings();
    ASSERT_EQ(LoadSettings(install_.c_str(), kSettingsSystemOnly), 1);
    Filter("upper", "exec tr a-z A-Z");
    Filter("args", "printf '%s|' \"$0\" \"$@\"; cat >/dev/null");
    Filter("fail", "cat; exit 3");
    // bash keeps its script on a close-on-exec descriptor, unlike dash.
    harness::WriteFile(install_ + "/filters/fds",
                       "#!/bin/bash\ncat >/dev/null; exec ls /proc/self/fd\n", 0755);
    Filter("pass", "exec cat");
    dir_ = harness::ScratchDir("chain");
  }
  void TearDown() override { FreeSettings(); }
  std::string Filter(const std::string& name, const std::string& body) {
    std::string path = install_ + "/filters/" + name;
    harness::WriteFile(path, "#!/bin/sh\n" + body + "\n", 0755);
    return path;
  }
  // Runs the chain from a file holding input into a file; the result and
  // what came out.
  std::pair<int, std::string> Run(const std::vector<std::string>& names, const std::string& input,
                                  std::vector<std::string> filter_argv = {},
                                  std::vector<std::string> final_argv = {}) {
    harness::WriteFile(dir_ + "/in", input);
    StdioFile in(fopen((dir_ + "/in").c_str(), "r"));
    StdioFile out(fopen((dir_ + "/out").c_str(), "w"));
    int result = RunFilters(names, std::move(filter_argv), std::move(final_argv), std::move(in),
                            std::move(out));
    return {result, harness::ReadFile(dir_ + "/out")};
  }
  std::string install_;
  std::string dir_;
};

TEST_F(FilterChainTest, StagesAndResults) {
  EXPECT_EQ(Run({"cat"}, "one stage"), std::make_pair(1, std::string("one stage")));
  EXPECT_EQ(Run({"upper", Filter("/rev", "exec rev").c_str(), "cat"}, "abc\n"),
            std::make_pair(1, std::string("CBA\n")));
  EXPECT_EQ(Run({}, "x").first, 1);
  // The final program's status decides, and so does every filter's.
  EXPECT_EQ(Run({"pass", "sh"}, "exit 2\n").first, 0);
  EXPECT_EQ(Run({"pass", "sh"}, "exit 0\n").first, 1);
  EXPECT_EQ(Run({"fail", "cat"}, "data"), std::make_pair(0, std::string("data")));
  EXPECT_EQ(Run({"pass", "nosuchprogram-lumivex"}, "x").first, 0);
  EXPECT_EQ(ChildCount(), 0);
}

TEST_F(FilterChainTest, ArgumentVectors) {
  auto [result, out] = Run({"args", "cat"}, "x", {"", "queue", "user", "-", "1", "opts"});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, install_ + "/filters/args|queue|user|-|1|opts|");
  auto [result2, out2] = Run({"echo"}, "", {}, {"", "hello"});
  EXPECT_EQ(out2, "hello\n");
  auto [result3, out3] = Run({"sh"}, "", {}, {"mysh", "-c", "echo $0"});
  EXPECT_EQ(out3, "mysh\n");
}

TEST_F(FilterChainTest, MissingFilterIsReportedAndFails) {
  std::string log = dir_ + "/err";
  int saved = dup(2);
  int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, 2);
  close(err);
  auto [result, out] = Run({"nosuch", "cat"}, "data");
  auto [result2, out2] = Run({"pass", "nosuch-final-lumivex"}, "data");
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "");  // the final program read an empty input
  EXPECT_EQ(result2, 0);
  std::string text = harness::ReadFile(log);
  EXPECT_NE(
      text.find("execvp filter(" + install_ + "/filters/nosuch): No such file or directory\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("execvp printing(nosuch-final-lumivex): No such file or directory\n"),
            std::string::npos)
      << text;
}

// Each stage holds its own two ends and nothing of the others' pipes: "ls"
// sees only 0, 1, 2 and the directory it reads.
TEST_F(FilterChainTest, StagesHoldOnlyTheirOwnEnds) {
  auto [result, out] = Run({"pass", "fds", "pass", "cat"}, "x");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, "0\n1\n2\n3\n");
}

// A final program that stops reading early: the chain ends, no hang; the
// job was cut short, so the result is 0.
TEST_F(FilterChainTest, StageThatExitsEarlyDoesNotHang) {
  std::string big(4 << 20, 'x');
  auto [result, out] = Run({"pass", "pass", "head"}, big, {}, {"", "-c", "10"});
  EXPECT_EQ(out, std::string(10, 'x'));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ChildCount(), 0);
}

TEST_F(FilterChainTest, StandardInputAndNoOutput) {
  int saved = dup(0);
  harness::WriteFile(dir_ + "/stdin", "from stdin");
  int in = open((dir_ + "/stdin").c_str(), O_RDONLY);
  dup2(in, 0);
  close(in);
  StdioFile out(fopen((dir_ + "/out").c_str(), "w"));
  EXPECT_EQ(RunFilters({"pass", "cat"}, {}, {}, nullptr, std::move(out)), 1);
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(harness::ReadFile(dir_ + "/out"), "from stdin");
  StdioFile in2(fopen((dir_ + "/stdin").c_str(), "r"));
  EXPECT_EQ(RunFilters({"cat"}, {}, {}, std::move(in2), nullptr), 1);  // to /dev/null
}

// No descriptors left for the first pipe: nothing starts, so the final
// program never takes a job cut short.
TEST_F(FilterChainTest, StageThatCannotBeSetUpStopsTheChain) {
  const std::string marker = dir_ + "/final-ran";
  const std::string in_path = dir_ + "/in";
  harness::WriteFile(in_path, "data");
  int rc = harness::RunInChild([&] {
    // Every descriptor below 100 taken, then room for three more: the two
    // streams and their copies leave one free, and a pipe needs two.
    int null = open("/dev/null", O_RDONLY);
    while (null >= 0 && null < 99) null = dup(null);
    struct rlimit limit = {103, 103};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    StdioFile in(fopen(in_path.c_str(), "r"));
    StdioFile out(fopen("/dev/null", "w"));
    if (!in || !out) return 11;
    return RunFilters({"pass", "sh"}, {}, {"", "-c", "touch " + marker}, std::move(in),
                      std::move(out));
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(harness::FileExists(marker));
}

TEST(FilterOptionTest, Names) {
  for (const char* name : {"page-left", "penwidth2", "cpi", "cpi-x", "natural-scaling", "fitplot"})
    EXPECT_EQ(IsFilterOption(name), 1) << name;
  for (const char* name : {"Columns", "media", "", "cp", "page"})
    EXPECT_EQ(IsFilterOption(name), 0) << name;
  EXPECT_EQ(IsFilterOption(nullptr), 0);
}

}  // namespace
}  // namespace lumivex
