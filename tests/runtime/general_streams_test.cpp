// Line reading, whole writes, copies and drains over stdio streams, and the
// descriptor helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/process.h"
#include "runtime/streams.h"

namespace lumivex {
namespace {

// A read stream over a copy of the text.
class TextStream {
 public:
  explicit TextStream(const std::string& text) : text_(text) {
    stream_ = fmemopen(text_.data(), text_.size(), "r");
  }
  ~TextStream() {
    if (stream_) fclose(stream_);
  }
  FILE* get() const { return stream_; }
  FILE* release() {
    FILE* stream = stream_;
    stream_ = nullptr;
    return stream;
  }

 private:
  std::string text_;
  FILE* stream_ = nullptr;
};

TEST(StreamTests, ReadLineStopsAtEachLineEnd) {
  TextStream in("ab\r\ncd");
  char buffer[16];
  EXPECT_EQ(ReadLine(in.get(), buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(fgetc(in.get()), '\n');  // a CR LF pair is two line ends
  EXPECT_EQ(ReadLine(in.get(), buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "cd");
  EXPECT_TRUE(StreamFailed(in.get()));
  strcpy(buffer, "keep");
  EXPECT_EQ(ReadLine(in.get(), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "keep");
}

TEST(StreamTests, ReadLineDropsTheRestOfALongLine) {
  TextStream in("abcdefghijklmnopqrst\nnext\n");
  char buffer[10];
  EXPECT_EQ(ReadLine(in.get(), buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "abcdefghi");
  EXPECT_EQ(ReadLine(in.get(), buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "next");
  EXPECT_FALSE(StreamFailed(in.get()));
}

TEST(StreamTests, ReadLinesKeepsEarlierLineEnds) {
  TextStream in("a\nb\nc");
  char buffer[16];
  EXPECT_EQ(ReadLines(in.get(), 2, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "a\nb");
  EXPECT_EQ(ReadLines(in.get(), 2, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "c");
}

TEST(StreamTests, StreamFailedOnlyForEndAndRealErrors) {
  TextStream in("x");
  EXPECT_FALSE(StreamFailed(in.get()));
  FILE* write_only = fopen("/dev/null", "w");
  ASSERT_NE(write_only, nullptr);
  fgetc(write_only);  // sets the error flag with EBADF
  EXPECT_TRUE(StreamFailed(write_only));
  clearerr(write_only);
  errno = 0;
  fgetc(write_only);
  errno = EINTR;  // an interrupted call is no failure, and is cleared
  EXPECT_FALSE(StreamFailed(write_only));
  EXPECT_FALSE(ferror(write_only));
  fclose(write_only);
}

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  return data;
}

TEST(StreamTests, CopyDataCopiesEverything) {
  const std::string data = Pattern(100000);
  TextStream in(data);
  char* out_text = nullptr;
  size_t out_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  EXPECT_EQ(CopyData(in.get(), out), 0);
  fclose(out);
  EXPECT_EQ(std::string(out_text, out_size), data);
  free(out_text);
}

TEST(StreamTests, CopyDataReportsAFailedWrite) {
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  FILE* out = fdopen(fds[1], "w");
  setvbuf(out, nullptr, _IONBF, 0);
  TextStream in(Pattern(20000));
  testing::internal::CaptureStderr();
  EXPECT_EQ(CopyData(in.get(), out), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::to_string(getpid()) + ": CopyData / write: Broken pipe - copied 0 bytes\n");
  fclose(out);
}

TEST(StreamTests, CopyDataReportsAFailedRead) {
  FILE* in = fopen("/dev/null", "w");  // reading it fails with EBADF
  char* out_text = nullptr;
  size_t out_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CopyData(in, out), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::to_string(getpid()) + ": CopyData / read after 0 bytes: Bad file descriptor\n");
  fclose(in);
  fclose(out);
  free(out_text);
}

int g_idle_calls = 0;
void CountIdle() { ++g_idle_calls; }

TEST(StreamTests, DrainAndCloseReadsToTheEndAndLetsIdleWorkRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string data = Pattern(5000);
  ASSERT_EQ(write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fds[1]);
  g_idle_calls = 0;
  SetIdleCallback(CountIdle);
  DrainAndClose(fdopen(fds[0], "r"));
  SetIdleCallback(nullptr);
  EXPECT_GE(g_idle_calls, 4);             // one per 1024-byte block at least
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);  // closed
  DrainAndClose(nullptr);
}

TEST(StreamTests, WriteAllWritesTheWholeBlock) {
  char* out_text = nullptr;
  size_t out_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  const std::string data = Pattern(30000);
  EXPECT_EQ(WriteAll(out, data.data(), data.size()), data.size());
  fclose(out);
  EXPECT_EQ(std::string(out_text, out_size), data);
  free(out_text);
}

TEST(StreamTests, IsReadableTakesAnyDescriptorNumber) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 2100) GTEST_SKIP() << "descriptor limit too low";
  // In a child of its own: the limit and the high descriptor stay there.
  const int status = harness::RunInChild([] {
    rlimit raised{};
    getrlimit(RLIMIT_NOFILE, &raised);
    raised.rlim_cur = 2100;
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) return 10;
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[0], 2000) != 2000) return 11;
    if (IsReadable(2000)) return 1;
    if (write(fds[1], "x", 1) != 1) return 12;
    if (!IsReadable(2000)) return 2;
    char c;
    if (read(2000, &c, 1) != 1) return 13;
    if (IsReadable(2000)) return 3;
    close(fds[1]);
    if (!IsReadable(2000)) return 4;  // end of file counts as readable
    close(2000);
    if (IsReadable(2000)) return 5;  // a closed descriptor is not
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(StreamTests, ReopenStdFilesFillsClosedOutputAndError) {
  REQUIRE_SANDBOX();
  const int status = harness::RunInChild([] {
    struct stat null_info {};
    if (stat("/dev/null", &null_info) != 0) return 10;
    close(1);
    close(2);
    ReopenStdFiles("/dev/null");
    for (int fd : {1, 2}) {
      struct stat info {};
      if (fstat(fd, &info) != 0) return fd;
      if (info.st_rdev != null_info.st_rdev) return 10 + fd;
      if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY) return 20 + fd;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(StreamTests, ReopenStdFilesLeavesOpenDescriptorsAlone) {
  const int status = harness::RunInChild([] {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], 1) != 1) return 10;
    ReopenStdFiles("/dev/null");
    struct stat info {};
    if (fstat(1, &info) != 0 || !S_ISFIFO(info.st_mode)) return 1;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace lumivex
