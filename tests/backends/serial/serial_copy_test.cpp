#include "backends/serial/serial_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/handles.h"
#include "syscall_fault.h"

namespace lumivex {
namespace {

std::string EveryByteValue(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return data;
}

CupsFile JobFile(const std::string& data) {
  std::string path = harness::ScratchDir("job") + "/job";
  harness::WriteFile(path, data);
  return CupsFile(cupsFileOpen(path.c_str(), "r"));
}

// A port that keeps every write apart, so the block sizes can be seen.
struct RecordingPort {
  int fds[2] = {-1, -1};
  std::vector<size_t> records;
  std::string bytes;
  std::thread reader;

  RecordingPort() {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) throw std::runtime_error("socketpair");
    reader = std::thread([this] {
      std::vector<char> buffer(65536);
      for (;;) {
        ssize_t length = recv(fds[1], buffer.data(), buffer.size(), 0);
        if (length <= 0) break;
        records.push_back(static_cast<size_t>(length));
        bytes.append(buffer.data(), static_cast<size_t>(length));
      }
    });
  }
  void Finish() {
    shutdown(fds[0], SHUT_WR);
    reader.join();
    close(fds[0]);
    close(fds[1]);
  }
};

TEST(SerialCopy, EveryByteArrivesUnchangedInBlocksOfTheBlockSize) {
  REQUIRE_SANDBOX();
  for (size_t block : {size_t{1}, size_t{96}, size_t{192}, size_t{1152}, size_t{8192}}) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{256}, size_t{20000}, size_t{65536 + 3}}) {
      if (block == 1 && size > 1000) continue;
      SCOPED_TRACE("block " + std::to_string(block) + ", job " + std::to_string(size));
      std::string data = EveryByteValue(size);
      CupsFile job = JobFile(data);
      RecordingPort port;
      EXPECT_EQ(CopyJobToPort(job.get(), port.fds[0], block), JobCopyResult::kDone);
      port.Finish();
      EXPECT_TRUE(port.bytes == data);
      for (size_t i = 0; i < port.records.size(); ++i) {
        if (i + 1 < port.records.size())
          EXPECT_EQ(port.records[i], block);
        else
          EXPECT_EQ(port.records[i], size % block ? size % block : block);
      }
    }
  }
}

TEST(SerialCopy, BlockSizesOutsideTheBufferAreKeptWithinIt) {
  REQUIRE_SANDBOX();
  std::string data = EveryByteValue(20000);
  for (size_t block : {size_t{0}, size_t{100000}}) {
    CupsFile job = JobFile(data);
    RecordingPort port;
    EXPECT_EQ(CopyJobToPort(job.get(), port.fds[0], block), JobCopyResult::kDone);
    port.Finish();
    EXPECT_TRUE(port.bytes == data);
    ASSERT_FALSE(port.records.empty());
    EXPECT_EQ(port.records[0], block ? 8192u : 1u);
  }
}

void OnAlarm(int) {}

TEST(SerialCopy, InterruptedAndShortWritesAreContinued) {
  REQUIRE_SANDBOX();
  std::string data = EveryByteValue(3 * 1024 * 1024 + 11);
  CupsFile job = JobFile(data);
  std::optional<PipePair> port = PipePair::Open();
  ASSERT_TRUE(port);
  fcntl(port->write_end.get(), F_SETPIPE_SZ, 4096);

  // The reader lags behind, so writes block and the timer interrupts them.
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr);
  std::string received;
  std::thread reader([&] {
    char buffer[1500];
    for (;;) {
      ssize_t length = read(port->read_end.get(), buffer, sizeof(buffer));
      if (length <= 0) break;
      received.append(buffer, static_cast<size_t>(length));
      if (received.size() % 7 == 0) usleep(50);
    }
  });
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);

  struct sigaction action {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: blocked writes fail with EINTR
  struct sigaction old_action {};
  sigaction(SIGALRM, &action, &old_action);
  itimerval every{{0, 200}, {0, 200}};
  setitimer(ITIMER_REAL, &every, nullptr);

  JobCopyResult result = CopyJobToPort(job.get(), port->write_end.get(), 8192);

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);
  port->write_end.reset();
  reader.join();
  EXPECT_EQ(result, JobCopyResult::kDone);
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
}

TEST(SerialCopy, AFailingWriteIsReportedOnceAndEndsTheJob) {
  REQUIRE_SANDBOX();
  CupsFile job = JobFile(EveryByteValue(50000));
  std::optional<PipePair> port = PipePair::Open();
  ASSERT_TRUE(port);
  port->read_end.reset();
  auto old_pipe = signal(SIGPIPE, SIG_IGN);
  testing::internal::CaptureStderr();
  JobCopyResult result = CopyJobToPort(job.get(), port->write_end.get(), 96);
  std::string err = testing::internal::GetCapturedStderr();
  signal(SIGPIPE, old_pipe);
  EXPECT_EQ(result, JobCopyResult::kWriteFailed);
  EXPECT_EQ(err, "ERROR: Unable to send print file to printer: Broken pipe\n");
}

TEST(SerialCopy, APortThatRefusesWritesWithEnottyTwiceFailsTheJob) {
  REQUIRE_SANDBOX();
  CupsFile job = JobFile(EveryByteValue(1000));
  int status = harness::RunInChild(
      [&] {
        int fd = open("/dev/null", O_WRONLY);
        if (!testing_faults::FailSyscall(SYS_write, 0, static_cast<uint32_t>(fd), ENOTTY)) return 3;
        return CopyJobToPort(job.get(), fd, 96) == JobCopyResult::kWriteFailed ? 0 : 1;
      },
      false, 10000);
  EXPECT_EQ(status, 0);
}

TEST(SerialCopy, AReadErrorIsToldApartFromTheEndOfTheData) {
  REQUIRE_SANDBOX();
  CupsFile unreadable(cupsFileOpenFd(open("/tmp", O_RDONLY), "r"));
  ASSERT_TRUE(unreadable);
  int null_fd = open("/dev/null", O_WRONLY);
  testing::internal::CaptureStderr();
  JobCopyResult result = CopyJobToPort(unreadable.get(), null_fd, 96);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, JobCopyResult::kReadFailed);
  EXPECT_EQ(err, "ERROR: Unable to read print file: Is a directory\n");

  CupsFile empty = JobFile("");
  testing::internal::CaptureStderr();
  EXPECT_EQ(CopyJobToPort(empty.get(), null_fd, 96), JobCopyResult::kDone);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  close(null_fd);
}

}  // namespace
}  // namespace lumivex
