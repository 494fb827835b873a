// The user's options file, and the file lpoptions leaves on its copy, are
// read within their limit: at most 1 MiB from the file and 1 MiB unpacked,
// and never from a FIFO. Each file here was read whole before (a sparse
// 4 GB file, 256 MB of comments, gzip files unpacking to 512 MB and 2 GB of
// blank lines, which the client library's line reader never hands back),
// or held the call in open(). What the call reads is counted by the
// process's own I/O counter, in a child that a hang cannot take down with
// the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cups_test_util.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_queue.h"

using namespace lumivex;

namespace {

// Bytes this process has read (read() and the like, any file or pipe).
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// The head, then `times` times `chunk` bytes of `byte`, as one gzip member:
// each chunk is packed once and its deflate blocks repeated, so that a
// file unpacking to gigabytes costs little to make.
std::string GzipOfRepeated(const std::string& head, char byte, size_t chunk, size_t times) {
  auto raw = [](const std::string& in, int flush) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, in.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
  };
  const std::string block(chunk, byte);
  const std::string packed_block = raw(block, Z_FULL_FLUSH);
  std::string gz = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
  gz += raw(head, Z_FULL_FLUSH);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), head.size());
  const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), block.size());
  for (size_t i = 0; i < times; ++i) {
    gz += packed_block;
    crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(chunk));
  }
  gz += raw("", Z_FINISH);
  const uint32_t size = static_cast<uint32_t>(head.size() + chunk * times);
  for (uint32_t value : {static_cast<uint32_t>(crc), size})
    for (int i = 0; i < 4; ++i) gz += static_cast<char>(value >> (8 * i) & 0xff);
  return gz;
}

void MakeFile(const std::string& path, const std::string& kind) {
  const std::string head = "Dest p1 media=A4\n";
  unlink(path.c_str());
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  } else if (kind == "sparse") {
    harness::WriteFile(path, head);
    ASSERT_EQ(truncate(path.c_str(), 4LL << 30), 0);
  } else if (kind == "comments") {
    std::string line = "#" + std::string(62, 'c') + "\n";
    std::string block;
    for (int i = 0; i < 16384; ++i) block += line;  // 1 MiB
    std::ofstream out(path, std::ios::binary);
    out << head;
    for (int i = 0; i < 256; ++i) out << block;
  } else if (kind == "gzip 512 MB") {
    harness::WriteFile(path, GzipOfRepeated(head, '\n', 64 << 20, 8));
  } else if (kind == "gzip 2 GB") {
    harness::WriteFile(path, GzipOfRepeated(head, '\n', 64 << 20, 32));
  }
}

struct Outcome {
  bool ended = false;
  int result = -1;
  long long read = -1;
  std::string messages;
};

// The call in a child of its own; one still running after a minute is
// killed as hung.
Outcome InChild(const std::function<int()>& call) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    harness::MessageCapture messages;
    const long long before = BytesRead();
    const int result = call();
    std::string report =
        std::to_string(result) + " " + std::to_string(BytesRead() - before) + "\n";
    for (const std::string& message : messages.messages()) report += message;
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  Outcome outcome;
  int status = 0;
  for (int waited = 0; waited < 600 && waitpid(pid, &status, WNOHANG) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(fds[0]);
    return outcome;
  }
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  close(fds[0]);
  outcome.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty();
  const size_t line = report.find('\n');
  if (outcome.ended && sscanf(report.c_str(), "%d %lld", &outcome.result, &outcome.read) != 2)
    outcome.ended = false;
  if (line != std::string::npos) outcome.messages = report.substr(line + 1);
  return outcome;
}

TEST(CupsLpoptionsBounds, FilesPastTheLimitAreRefusedHavingReadLittle) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const std::string dir = harness::ScratchDir("lpoptions");
  const std::string home = harness::ScratchDir("home");
  const cups_testing::ScopedEnv home_env("HOME", home);
  const std::string stored = home + "/.cups/lpoptions";
  const std::string log = dir + "/calls", left = dir + "/left";
  // lpoptions as it ends well: it stores the option, or leaves the file
  // prepared at `left` as its own.
  const std::string program = cups_testing::Script(
      dir + "/lpoptions",
      "echo \"$*\" >> '" + log +
          "'\n"
          "mkdir -p \"$HOME/.cups\"; f=\"$HOME/.cups/lpoptions\"\n"
          "case \"$*\" in *' -o '*)\n"
          "  if [ -e '" + left + "' ] || [ -p '" + left + "' ]; then rm -f \"$f\"; mv '" + left +
          "' \"$f\"; else echo 'Dest p1 media=A4' > \"$f\"; fi;;\n"
          "esac\nexit 0\n");
  auto driver = cups_testing::LpoptionsDriver(program);
  CupsQueue queue;
  queue.name = "p1";
  const char* options[] = {"media=A4"};
  const std::string kept = "Dest p1 media=Letter\n";

  for (const std::string kind : {"sparse", "comments", "gzip 512 MB", "gzip 2 GB", "fifo"}) {
    for (const bool users : {true, false}) {
      SCOPED_TRACE(kind + (users ? ", the user's file" : ", the file lpoptions left"));
      std::filesystem::create_directories(home + "/.cups");
      unlink(log.c_str());
      harness::WriteFile(stored, kept);
      MakeFile(users ? stored : left, kind);
      struct stat before {};
      lstat(stored.c_str(), &before);
      const Outcome outcome =
          InChild([&] { return driver->SetUserOptions(&queue, 1, options); });
      ASSERT_TRUE(outcome.ended) << "the call did not end";
      EXPECT_EQ(outcome.result, 0);
      EXPECT_LT(outcome.read, 4 << 20);
      if (users) {
        const std::string why =
            kind == "fifo" ? "it is not a regular file" : "it holds more than 1048576 bytes";
        EXPECT_EQ(outcome.messages, "lpoptions not run: the user's options file " + stored +
                                        " cannot be read: " + why + "\n");
        EXPECT_FALSE(harness::FileExists(log)) << "lpoptions ran";
        struct stat after {};
        lstat(stored.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
      } else {
        EXPECT_EQ(outcome.messages, "lpoptions did not store the options of p1\n");
        EXPECT_EQ(harness::ReadFile(stored), kept);
      }
      unlink(stored.c_str());
      unlink(left.c_str());
    }
  }
}

}  // namespace
