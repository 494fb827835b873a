#include "jobs/open_job.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/printer.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "ppd/records.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "runtime/messages.h"

namespace lumivex {
namespace {

// A driver whose OpenJobInput hands out one file, once.
class JobInputDriver : public PrintSystem {
 public:
  explicit JobInputDriver(int id) : PrintSystem(id, "job input test", 0, {0, 0, 0}) {}
  std::string path;
  int calls = 0;
  int seen_argc = 0;
  char** seen_argv = nullptr;
  int seen_size = 0;
  cups_file_t* OpenJobInput(int argc, char* argv[], char* name, int size) override {
    ++calls;
    seen_argc = argc;
    seen_argv = argv;
    seen_size = size;
    if (path.empty()) return nullptr;
    snprintf(name, static_cast<size_t>(size), "%s", path.c_str());
    cups_file_t* file = cupsFileOpen(path.c_str(), "r");
    path.clear();
    return file;
  }
};

std::string ReadAll(cups_file_t* file) {
  std::string data;
  char buffer[4096];
  ssize_t length;
  while ((length = cupsFileRead(file, buffer, sizeof(buffer))) > 0)
    data.append(buffer, static_cast<size_t>(length));
  return data;
}

class OpenJobTest : public testing::Test {
 protected:
  const std::vector<std::string>& messages() const { return capture_.messages(); }
  harness::MessageCapture capture_;
  void Use(int id) {
    driver_ = std::make_unique<JobInputDriver>(id);
    InstallPrintSystemForTesting(id, driver_.get());
    ASSERT_EQ(SelectPrintSystem(id), driver_.get());
  }
  void SetUp() override {
    unsetenv("LUMIVEX_PARENT_FILTER");
    ResetStdinHandedOut();
  }
  void TearDown() override {
    ReleasePrintSystem();
    for (int id = 1; id <= 3; ++id) InstallPrintSystemForTesting(id, nullptr);
  }
  std::string JobFile(const std::string& data) {
    std::string path = harness::ScratchDir("jobs") + "/job";
    harness::WriteFile(path, data);
    return path;
  }
  char* argv_[2] = {const_cast<char*>("serialprint"), nullptr};
  std::unique_ptr<JobInputDriver> driver_;
  Printer printer_;
};

TEST_F(OpenJobTest, BelowAParentFilterStandardInputIsTheOnlyJobWhateverTheRawFlag) {
  Use(kPrintSystemBsd);
  setenv("LUMIVEX_PARENT_FILTER", "texttops", 1);
  driver_->path = "/etc/hostname";
  EXPECT_EQ(OpenJob(&printer_, 0, 1, argv_, 1), cupsFileStdin());
  EXPECT_TRUE(StdinHandedOut());
  EXPECT_EQ(OpenJob(&printer_, 0, 1, argv_, 1), nullptr);
  EXPECT_EQ(driver_->calls, 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(OpenJobTest, ABlankParentFilterCountsAsNone) {
  REQUIRE_SANDBOX();
  Use(kPrintSystemBsd);
  setenv("LUMIVEX_PARENT_FILTER", " \t", 1);
  driver_->path = JobFile("job bytes");
  CupsFile job(OpenJob(&printer_, 1, 1, argv_, 1));
  ASSERT_NE(job, nullptr);
  EXPECT_NE(job.get(), cupsFileStdin());
  EXPECT_EQ(ReadAll(job.get()), "job bytes");
  job.reset();
  EXPECT_EQ(driver_->seen_argc, 1);
  EXPECT_EQ(driver_->seen_argv, argv_);
  EXPECT_EQ(driver_->seen_size, 4096);
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 1), nullptr);
  EXPECT_FALSE(StdinHandedOut());
}

TEST_F(OpenJobTest, WithoutStandardInputModeTheDriverIsAsked) {
  Use(kPrintSystemLprng);
  setenv("LUMIVEX_PARENT_FILTER", "1", 1);
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 0), nullptr);
  EXPECT_EQ(driver_->calls, 1);
}

TEST_F(OpenJobTest, RawDataComesBackExactlyAsTheDriverGaveIt) {
  REQUIRE_SANDBOX();
  Use(kPrintSystemLprng);
  std::string data;
  for (int i = 0; i < 3 * 256; ++i) data += static_cast<char>(i % 256);
  driver_->path = JobFile(data);
  CupsFile job(OpenJob(&printer_, 1, 1, argv_, 1));
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(ReadAll(job.get()) == data);
}

TEST_F(OpenJobTest, NoDriverJobMeansNoJob) {
  Use(kPrintSystemCups);
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 1), nullptr);
  ReleasePrintSystem();
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 1), nullptr);
}

TEST_F(OpenJobTest, LprngWithNoSeparateJobsTakesStandardInputBsdDoesNot) {
  printer_.ppd = std::make_unique<PpdFile>();
  printer_.ppd->no_separate_jobs = 1;
  Use(kPrintSystemBsd);
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 1), nullptr);
  EXPECT_EQ(driver_->calls, 1);
  TearDown();
  Use(kPrintSystemLprng);
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 1), cupsFileStdin());
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 1), nullptr);
  EXPECT_EQ(driver_->calls, 0);
}

TEST_F(OpenJobTest, LprngWithoutAPpdAsksTheDriver) {
  Use(kPrintSystemLprng);
  EXPECT_EQ(OpenJob(&printer_, 1, 1, argv_, 1), nullptr);
  EXPECT_EQ(driver_->calls, 1);
  EXPECT_EQ(OpenJob(nullptr, 1, 1, argv_, 1), nullptr);
  EXPECT_EQ(driver_->calls, 2);
}

}  // namespace
}  // namespace lumivex
