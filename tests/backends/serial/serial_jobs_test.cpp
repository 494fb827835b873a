#include "backends/serial/serial_jobs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "syscall_fault.h"

namespace lumivex {
namespace {

// Hands out the queued streams one by one.
class JobsDriver : public PrintSystem {
 public:
  explicit JobsDriver(int id = kPrintSystemBsd) : PrintSystem(id, "jobs test", 0, {0, 0, 0}) {}
  std::deque<cups_file_t*> jobs;
  int asked = 0;
  cups_file_t* OpenJobInput(int, char*[], char*, int) override {
    ++asked;
    if (jobs.empty()) return nullptr;
    cups_file_t* job = jobs.front();
    jobs.pop_front();
    return job;
  }
};

class SerialJobsTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    InstallPrintSystemForTesting(kPrintSystemBsd, &driver_);
    SelectPrintSystem(kPrintSystemBsd);
    std::optional<PipePair> port = PipePair::Open();
    ASSERT_TRUE(port);
    port_ = std::move(*port);
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(port_.read_end.get(), buffer, sizeof(buffer))) > 0)
        received_.append(buffer, static_cast<size_t>(n));
    });
  }
  void TearDown() override {
    if (reader_.joinable()) Finish();
    ReleasePrintSystem();
    InstallPrintSystemForTesting(kPrintSystemBsd, nullptr);
  }
  std::string Finish() {
    port_.write_end.reset();
    reader_.join();
    port_.read_end.reset();
    return received_;
  }
  cups_file_t* Job(const std::string& data) {
    std::string path = harness::ScratchDir("job") + "/job";
    harness::WriteFile(path, data);
    return cupsFileOpen(path.c_str(), "r");
  }
  JobsDriver driver_;
  PipePair port_;
  std::thread reader_;
  std::string received_;
  char* argv_[2] = {const_cast<char*>("serialprint"), nullptr};
};

TEST_F(SerialJobsTest, EveryJobGoesOutInTurn) {
  driver_.jobs = {Job("first job\n"), Job(""), Job("third job\n")};
  EXPECT_TRUE(PrintJobsToPort(nullptr, port_.write_end.get(), 96, 1, argv_));
  EXPECT_EQ(Finish(), "first job\nthird job\n");
  EXPECT_EQ(driver_.asked, 4);
}

TEST_F(SerialJobsTest, AJobThatCannotBeReadFailsTheRunButTheNextOneStillGoesOut) {
  driver_.jobs = {Job("first job\n"), cupsFileOpenFd(open("/tmp", O_RDONLY), "r"),
                  Job("third job\n")};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PrintJobsToPort(nullptr, port_.write_end.get(), 96, 1, argv_));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Unable to read print file: Is a directory\n");
  EXPECT_EQ(Finish(), "first job\nthird job\n");
}

TEST_F(SerialJobsTest, AJobWhoseWriteFailsFailsTheRunButTheNextOneStillGoesOut) {
  // Only the second job's one block (77 bytes) is refused by the port.
  std::string err_path = harness::ScratchDir("err") + "/err";
  int status = harness::RunInChild(
      [&] {
        driver_.jobs = {Job("first job\n"), Job(std::string(77, 'x')), Job("third job\n")};
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0) return 2;
        if (!testing_faults::FailSyscall(SYS_write, 2, 77, EIO)) return 3;
        return PrintJobsToPort(nullptr, port_.write_end.get(), 96, 1, argv_) ? 1 : 0;
      },
      false, 10000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(harness::ReadFile(err_path),
            "ERROR: Unable to send print file to printer: Input/output error\n");
  EXPECT_EQ(Finish(), "first job\nthird job\n");
}

TEST_F(SerialJobsTest, NoJobsIsNoFailure) {
  EXPECT_TRUE(PrintJobsToPort(nullptr, port_.write_end.get(), 96, 1, argv_));
  EXPECT_EQ(Finish(), "");
}

// The CUPS driver hands out no job: without a parent filter nothing was
// printed, and the run must not report success.
TEST_F(SerialJobsTest, UnderCupsNoJobAtAllFailsTheRunAndSaysSo) {
  JobsDriver cups(kPrintSystemCups);
  InstallPrintSystemForTesting(kPrintSystemCups, &cups);
  SelectPrintSystem(kPrintSystemCups);
  harness::MessageCapture capture;
  EXPECT_FALSE(PrintJobsToPort(nullptr, port_.write_end.get(), 96, 1, argv_));
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{
                "No job to print: under CUPS the job comes only from a parent filter."});
  EXPECT_EQ(cups.asked, 1);
  EXPECT_EQ(Finish(), "");
  ReleasePrintSystem();
  InstallPrintSystemForTesting(kPrintSystemCups, nullptr);
}

}  // namespace
}  // namespace lumivex
