// LPD job submission with a stand-in job pipeline that records the chain it
// is given (this layer's tests link no job pipeline); the real chain against
// the real lpd is in the job suite.
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "lpd_test_util.h"
#include "printsys/queue.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

struct Chain {
  std::vector<std::string> names, filter_argv, final_argv;
  bool input = false;
  std::string content_type = "<unset>";
};
Chain g_chain;
int g_class = 2;

int StandInRun(const std::vector<std::string>& names, std::vector<std::string> filter_argv,
               std::vector<std::string> final_argv, StdioFile input, StdioFile) {
  const char* type = getenv("CONTENT_TYPE");
  g_chain = {names, filter_argv, final_argv, input != nullptr, type ? type : "<unset>"};
  return 1;
}
int StandInClass(const char*) { return g_class; }

class Host : public testing_driver::TestHost {
 public:
  std::vector<std::string> options;
  std::vector<std::string> JobOptionArguments(Queue*) override { return options; }
};

class LpdSubmitTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    SetLpdJobPipeline({.file_to_doc_class = &StandInClass, .run_filters = &StandInRun});
    driver_ = &lpd_test::StartDriver(GetParam(), "lp|local:sd=/var/spool/lpd/lp:lp=/dev/null:\n");
    queue_ = lpd_test::Q(*driver_, "lp");
    ASSERT_NE(queue_, nullptr);
    dir_ = harness::ScratchDir("submit");
    file_ = dir_ + "/report.txt";
    harness::WriteFile(file_, "words\n");
    g_chain = Chain{};
    g_class = 2;
    unsetenv("CONTENT_TYPE");
  }
  void TearDown() override {
    if (driver_) driver_->Close();
    SetLpdJobPipeline({});
  }
  bool bsd() const { return GetParam() == kPrintSystemBsd; }
  int Submit(const char* file, int copies = 1, int priority = 0,
             const char* const* extra = nullptr) {
    return driver_->SubmitJob(queue_, file, extra, copies, priority);
  }
  // The "-i<number>" argument's number, or -1.
  long long OptionsNumber() const {
    for (const std::string& arg : g_chain.final_argv)
      if (arg.starts_with("-i")) return std::stoll(arg.substr(2));
    return -1;
  }
  Host host_;
  PrintSystem* driver_ = nullptr;
  LpdQueue* queue_ = nullptr;
  std::string dir_, file_;
};

TEST_P(LpdSubmitTest, PreFiltersByDocumentClass) {
  host_.global_options["use-filters-others"] = "yes";
  struct {
    int doc_class;
    std::vector<std::string> stages;
    const char* content_type;
  } cases[] = {
      {0, {"pstops", "/usr/bin/lpr"}, "<unset>"},
      {1, {"imagetops", "/usr/bin/lpr"}, "<unset>"},
      {2, {"texttops", "pstops", "/usr/bin/lpr"}, "<unset>"},
      {3, {"texttops", "pstops", "/usr/bin/lpr"}, "application/x-shell"},
      {4, {"texttops", "pstops", "/usr/bin/lpr"}, "application/x-perl"},
      {5, {"texttops", "pstops", "/usr/bin/lpr"}, "application/x-csource"},
      {6, {"hpgltops", "pstops", "/usr/bin/lpr"}, "<unset>"},
      {7, {"pdftops", "pstops", "/usr/bin/lpr"}, "<unset>"},
      {8, {"/usr/bin/lpr"}, "<unset>"},
  };
  setenv("CONTENT_TYPE", "caller's", 1);
  for (const auto& c : cases) {
    g_class = c.doc_class;
    EXPECT_EQ(Submit(file_.c_str()), 1);
    EXPECT_EQ(g_chain.names, c.stages) << c.doc_class;
    EXPECT_EQ(g_chain.content_type, c.content_type) << c.doc_class;
    EXPECT_TRUE(g_chain.input);
    // lpr reads the chain, not the file, unless it is the only stage.
    EXPECT_EQ(g_chain.final_argv.back() == file_, c.stages.size() == 1) << c.doc_class;
    EXPECT_STREQ(getenv("CONTENT_TYPE"), "caller's");
  }
  EXPECT_EQ(g_chain.filter_argv, (std::vector<std::string>{"", "lp", "root", file_, "1", ""}));
  // A file that cannot be opened runs nothing.
  g_chain = Chain{};
  EXPECT_EQ(Submit((dir_ + "/missing").c_str()), 0);
  EXPECT_TRUE(g_chain.names.empty());
}

TEST_P(LpdSubmitTest, NoPreFilterForRawQueuesStandardInputOrProductPrinters) {
  host_.global_options["use-filters-others"] = "1";
  SetQueueOption(queue_, "raw", "true");
  EXPECT_EQ(Submit(file_.c_str()), 1);
  EXPECT_EQ(g_chain.names, std::vector<std::string>{"/usr/bin/lpr"});
  EXPECT_EQ(g_chain.final_argv.back(), file_);
  RemoveQueueOption(queue_, "raw");
  for (const char* input : {"-", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(Submit(input), 1);
    EXPECT_EQ(g_chain.names, std::vector<std::string>{"/usr/bin/lpr"});
    EXPECT_FALSE(g_chain.input);
    EXPECT_FALSE(g_chain.final_argv.back().empty());
    EXPECT_NE(g_chain.final_argv.back(), "-");
  }
  // A file named like an option stays a file.
  EXPECT_EQ(chdir(dir_.c_str()), 0);
  harness::WriteFile(dir_ + "/-Pother", "x");
  SetQueueOption(queue_, "raw", "true");
  EXPECT_EQ(Submit("-Pother"), 1);
  EXPECT_EQ(g_chain.final_argv.back(), "./-Pother");
  RemoveQueueOption(queue_, "raw");
  host_.AddPrinter("lp", queue_);
  ASSERT_EQ(SelectPrintSystem(GetParam()), driver_);
  EXPECT_EQ(Submit(file_.c_str()), 1);
  ReleasePrintSystem();
  EXPECT_EQ(g_chain.names, std::vector<std::string>{"/usr/bin/lpr"});
}

TEST_P(LpdSubmitTest, ArgumentsClassTitleAndOptions) {
  host_.options = {"PageSize=A4", "sides=two-sided-long-edge"};
  const char* extra[] = {"-h", nullptr};
  EXPECT_EQ(Submit(file_.c_str(), 2, 50, extra), 1);
  std::vector<std::string> expected{"lpr", "-Plp", "-CM", "-Treport.txt"};
  if (bsd()) expected.push_back("-Jreport.txt");  // the job name that lpq shows
  if (!bsd()) {
    expected.insert(expected.end(),
                    {"-ZPageSize=A4", "-Zsides=two-sided-long-edge", "-Znum-copies=2"});
  }
  expected.push_back("-h");
  const std::string text = "PageSize=A4 sides=two-sided-long-edge num-copies=2 ";
  if (bsd()) {
    // lpd passes "-i0" with every job, and hands on seven digits.
    const long long number = OptionsNumber();
    EXPECT_GE(number, 1);
    EXPECT_LE(number, kLpdJobOptionsNumberMax);
    expected.push_back("-i" + std::to_string(number));
    const std::string path = LpdJobOptionsPath(number);
    EXPECT_EQ(harness::ReadFile(path), text);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    struct group* lp = getgrnam("lp");
    EXPECT_EQ(st.st_mode & 07777, lp ? 0640u : 0644u);
    if (lp) {
      EXPECT_EQ(st.st_gid, lp->gr_gid);
    }
    EXPECT_EQ(st.st_uid, getuid());
  }
  expected.push_back(file_);
  EXPECT_EQ(g_chain.final_argv, expected);
  EXPECT_EQ(g_chain.filter_argv, (std::vector<std::string>{"", "lp", "root", file_, "2", text}));

  // A job-name option is the title; priorities outside 0..100 are held to it.
  SetQueueOption(queue_, "job-name", "Quarterly");
  EXPECT_EQ(Submit(nullptr, 1, 100), 1);
  EXPECT_EQ(g_chain.final_argv[2], "-CZ");
  EXPECT_EQ(g_chain.final_argv[3], "-TQuarterly");
  if (bsd()) {
    EXPECT_EQ(g_chain.final_argv[4], "-JQuarterly");
  }
  EXPECT_EQ(Submit(nullptr, 1, -7), 1);
  EXPECT_EQ(g_chain.final_argv[2], "-CA");
  EXPECT_EQ(Submit(nullptr, 1, 1000), 1);
  EXPECT_EQ(g_chain.final_argv[2], "-CZ");
  RemoveQueueOption(queue_, "job-name");
  EXPECT_EQ(Submit(nullptr), 1);
  EXPECT_FALSE(g_chain.final_argv[3].starts_with("-T"));
}

TEST_P(LpdSubmitTest, UseJKeepsTheOptionsOutOfTheJobName) {
  host_.global_options["use-j"] = "true";
  host_.options = {"a=1", "b=2"};
  EXPECT_EQ(Submit(file_.c_str()), 1);
  auto& argv = g_chain.final_argv;
  auto j = std::find(argv.begin(), argv.end(), "-J");
  if (bsd()) {
    // BSD lpd hands the job name on as "-j" and cuts a long one: a blank,
    // which it does not hand on; the options go whole in the options file.
    EXPECT_EQ(std::count_if(argv.begin(), argv.end(),
                            [](const std::string& arg) { return arg.starts_with("-Z"); }),
              0);
    ASSERT_NE(j, argv.end());
    EXPECT_EQ(*(j + 1), " ");
    EXPECT_EQ(std::count_if(argv.begin(), argv.end(),
                            [](const std::string& arg) { return arg.starts_with("-J"); }),
              1);
    EXPECT_EQ(harness::ReadFile(LpdJobOptionsPath(OptionsNumber())), "a=1 b=2 ");
  } else {
    // LPRng's lpd hands the job name on as "-J", the output program's title:
    // the options go as "-Z", as without use-j.
    EXPECT_EQ(j, argv.end());
    EXPECT_NE(std::find(argv.begin(), argv.end(), "-Za=1"), argv.end());
    EXPECT_NE(std::find(argv.begin(), argv.end(), "-Zb=2"), argv.end());
  }
}

// Long options go whole to the filters and as "-Z" arguments; under BSD the
// options file's line is limited (below).
TEST_P(LpdSubmitTest, LongOptionsArePassedWhole) {
  host_.options = {"a=1", "long=" + std::string(4090, 'x'), "b=2"};
  EXPECT_EQ(Submit(file_.c_str()), bsd() ? 0 : 1);
  if (bsd()) return;
  EXPECT_EQ(g_chain.filter_argv.back(), "a=1 long=" + std::string(4090, 'x') + " b=2 ");
  auto& argv = g_chain.final_argv;
  EXPECT_NE(std::find(argv.begin(), argv.end(), "-Zlong=" + std::string(4090, 'x')), argv.end());
}

// Only BSD LPR writes job options files.
using BsdOptionsFileSubmitTest = LpdSubmitTest;

// The output program keeps 1021 characters of the options file's line: a
// text that fits is written whole; a longer one would reach it cut ("c=3"
// would read as the bare word "c", that is c=true), so the job is refused
// with a message and nothing runs.
TEST_P(BsdOptionsFileSubmitTest, OptionsBeyondTheReadersLineFailTheJob) {
  harness::MessageCapture capture;
  const std::string a = "a=1 ", b = "b=" + std::string(1014, 'x') + " ";
  ASSERT_EQ((a + b).size(), 1021u);
  host_.options = {"a=1", "b=" + std::string(1014, 'x')};
  EXPECT_EQ(Submit(file_.c_str()), 1);
  EXPECT_EQ(harness::ReadFile(LpdJobOptionsPath(OptionsNumber())), a + b);
  EXPECT_EQ(g_chain.filter_argv.back(), a + b);
  EXPECT_TRUE(capture.messages().empty());

  g_chain = Chain{};
  host_.options = {"a=1", "b=" + std::string(1014, 'x'), "c=3"};
  EXPECT_EQ(Submit(file_.c_str()), 0);
  EXPECT_TRUE(g_chain.final_argv.empty());
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Job options longer than 1021 characters cannot be passed "
                                     "on: the job is not printed."});
}

// Options files: created new under a name nobody can foresee, so that no
// other user can take it first. Names taken meanwhile are passed over.
TEST_P(BsdOptionsFileSubmitTest, OptionsFileNamesCannotBeForeseen) {
  std::vector<long long> numbers;
  for (int i = 0; i < 8; ++i) {
    host_.options = {"x=" + std::to_string(i)};
    EXPECT_EQ(Submit(file_.c_str()), 1);
    numbers.push_back(OptionsNumber());
    EXPECT_EQ(harness::ReadFile(LpdJobOptionsPath(numbers.back())), host_.options[0] + " ");
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // Not counted up from anything: eight numbers drawn from seven digits
  // lie far apart.
  EXPECT_GT(numbers.back() - numbers.front(), 1000);
}

// Without the options file the job would print without its options: it is
// refused instead, and lpr never runs.
TEST_P(BsdOptionsFileSubmitTest, UnwritableOptionsFileFailsTheJob) {
  harness::MessageCapture capture;
  host_.options = {"x=1"};
  ASSERT_EQ(mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, nullptr), 0);
  EXPECT_EQ(Submit(nullptr), 0);
  umount("/tmp");
  EXPECT_TRUE(g_chain.final_argv.empty());
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_TRUE(capture.messages()[0].starts_with("Unable to write to file: '/tmp/tessarin-jobopts-"))
      << capture.messages()[0];
  EXPECT_TRUE(capture.messages()[0].ends_with("'\nThe job is not printed."))
      << capture.messages()[0];
}

TEST_P(LpdSubmitTest, WithoutAJobPipelineSubmissionIsNotAvailable) {
  SetLpdJobPipeline({});
  harness::MessageCapture capture;
  EXPECT_EQ(Submit(file_.c_str()), 0);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{std::string(bsd() ? "BSD LPR" : "LPRng") +
                                                         " SubmitJob is not available."});
  EXPECT_EQ(driver_->SetUserOptions(queue_, 0, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdSubmitTest, testing::Values(kPrintSystemLprng, kPrintSystemBsd),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == kPrintSystemLprng ? std::string("Lprng")
                                                                  : std::string("Bsd");
                         });
INSTANTIATE_TEST_SUITE_P(Kinds, BsdOptionsFileSubmitTest, testing::Values(kPrintSystemBsd),
                         [](const testing::TestParamInfo<int>&) { return std::string("Bsd"); });

}  // namespace
