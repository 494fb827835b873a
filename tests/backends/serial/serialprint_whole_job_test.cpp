// A job prints whole or the run fails: compressed jobs that were cut or
// damaged, on each of the places a job comes from; a standard input that
// does not block; and a PPD that is a FIFO.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness/pty.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "serialprint_rig.h"

namespace {

using serial_rig::Launch;
using serial_rig::PortReader;
using serial_rig::Result;
using serial_rig::RunSerialprint;
using serial_rig::World;

// The data as gzip writes it, one member; with a header, its fields too.
std::string Gzip(const std::string& data, gz_header* header = nullptr) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (header) {
    EXPECT_EQ(deflateSetHeader(&stream, header), Z_OK);
  }
  std::string out(deflateBound(&stream, data.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A text job of about 92,000 bytes.
std::string TextJob(const std::string& tag) {
  std::string text;
  for (int line = 0; text.size() < 92000; ++line)
    text += tag + " line " + std::to_string(line) + ": the quick brown fox\n";
  return text;
}

class SerialprintWholeJob : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }

  std::unique_ptr<World> OnePrinter() {
    serial_rig::Setup setup;
    setup.printers.push_back({"serial", {{"serial_device", pty_.slave_path()}}});
    return std::make_unique<World>(setup);
  }

  // A run with the printer's PPD unusable: the warning, and the job whole.
  void ExpectThePpdRefusedAndTheJobPrinted() {
    harness::SyslogListener syslog;
    PortReader port(pty_.master());
    const std::string job = serial_rig::EveryByteValue(3000);
    Result result = RunSerialprint({.args = {"-Pserial"}}, job, 10000);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(port.Finish() == job);
    bool warned = false;
    for (const auto& record : syslog.Drain())
      warned = warned || record.text == "Warning: Unable to load PPD file for printer serial\n";
    EXPECT_TRUE(warned);
  }

  harness::PtyPair pty_;
};

struct JobCase {
  const char* what;
  std::string data;     // the job as the spooler hands it over
  std::string printed;  // what reaches the port when it prints whole
  bool whole;           // false: the run must fail
};

TEST_F(SerialprintWholeJob, ADamagedCompressedJobFailsTheRunOnEveryPath) {
  auto world = OnePrinter();
  const std::string text = TextJob("first");
  const std::string gz = Gzip(text);
  std::string crc_changed = gz;
  crc_changed[gz.size() - 8] = static_cast<char>(crc_changed[gz.size() - 8] ^ 0x5a);
  std::string length_changed = gz;
  length_changed[gz.size() - 1] = static_cast<char>(length_changed[gz.size() - 1] ^ 0x01);
  std::string zeroed = gz;
  zeroed.replace(gz.size() / 2, 1000, std::string(1000, '\0'));
  const std::string second = TextJob("second");
  std::string extra = "extra", name = "report.txt", comment = "a comment";
  gz_header header{};
  header.text = 1;
  header.extra = reinterpret_cast<Bytef*>(extra.data());
  header.extra_len = static_cast<uInt>(extra.size());
  header.name = reinterpret_cast<Bytef*>(name.data());
  header.comment = reinterpret_cast<Bytef*>(comment.data());
  header.hcrc = 1;
  // Header CRC present but wrong; a second member whose method is not
  // deflate; reserved header flags.
  std::string header_crc_wrong = Gzip(text, &header);
  header_crc_wrong[header_crc_wrong.find("a comment") + 10] ^= 0x01;
  std::string second_not_deflate = Gzip(second);
  second_not_deflate[2] = 0x09;
  std::string reserved_flags = gz;
  reserved_flags[3] = static_cast<char>(reserved_flags[3] | 0x20);
  std::string big;
  for (int i = 0; big.size() < (3 << 19); ++i) big += "block " + std::to_string(i) + "\n";

  const std::vector<JobCase> cases = {
      {"last byte missing", gz.substr(0, gz.size() - 1), text, false},
      {"trailer missing", gz.substr(0, gz.size() - 8), text, false},
      {"cut in half", gz.substr(0, gz.size() / 2), text, false},
      {"CRC changed", crc_changed, text, false},
      {"length changed", length_changed, text, false},
      {"1000 bytes zeroed", zeroed, text, false},
      {"plain bytes after the member", gz + "plain words\n", text, false},
      {"a zero byte after the member", gz + std::string(1, '\0'), text, false},
      {"second member cut", gz + Gzip(second).substr(0, 20), text + second, false},
      {"header CRC wrong", header_crc_wrong, "", false},
      {"a second member not deflated", gz + second_not_deflate, text, false},
      {"reserved header flags", reserved_flags, "", false},
      {"zero padding after the member, as tar pads", gz + std::string(512, '\0'), text, false},
      {"the gzip magic alone", "\x1f\x8b", "", false},
      {"a header cut short", "\x1f\x8b\x08\x00", "", false},
      {"two members", gz + Gzip(second), text + second, true},
      {"an empty member between two", gz + Gzip("") + Gzip(second), text + second, true},
      {"an empty member alone", Gzip(""), "", true},
      {"header with extra field, name, comment and header CRC", Gzip(text, &header), text, true},
      {"a large member", Gzip(big), big, true},
      {"an empty job", "", "", true},
      {"text that begins with 0x1f", "\x1fplain text\n", "\x1fplain text\n", true},
      {"0x1f 0x8b and no deflate method", "\x1f\x8b\x09plain", "\x1f\x8b\x09plain", true},
  };
  const std::string spool = harness::ScratchDir("spool");
  for (const JobCase& job : cases) {
    harness::WriteFile(spool + "/dfA001host", job.data);
    const struct {
      const char* from;
      std::vector<std::string> args;
      std::vector<std::string> env;
      std::string input;
      const char* source;
    } paths[] = {
        {"standard input", {"-Pserial", "-Jreport"}, {}, job.data, "standard input"},
        {"the spool file",
         {"-Pserial", "-Jreport", "-edfA001host"},
         {"SPOOL_DIR=" + spool},
         "",
         "dfA001host"},
        {"below a parent filter",
         {"-Pserial", "-Jreport"},
         {"LUMIVEX_PARENT_FILTER=1"},
         job.data,
         "standard input"},
    };
    for (const auto& path : paths) {
      SCOPED_TRACE(std::string(job.what) + ", from " + path.from);
      PortReader port(pty_.master());
      Result result = RunSerialprint({.args = path.args, .env = path.env}, path.input);
      const std::string received = port.Finish();
      if (job.whole) {
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(received.size(), job.printed.size());
        EXPECT_TRUE(received == job.printed);
        EXPECT_EQ(result.err, "");
        continue;
      }
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_NE(result.err.find("ERROR: Job \"report\" ("), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(path.source), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(") is damaged ("), std::string::npos) << result.err;
      // Whatever went out before the damage showed; a zeroed stretch may
      // still decode to wrong bytes before inflate notices.
      if (job.what != std::string("1000 bytes zeroed")) {
        EXPECT_TRUE(job.printed.starts_with(received)) << received.size();
      }
    }
  }
}

// The printer holds the line (XOFF) while the program is still unpacking a
// damaged job: it waits, and when the line is released it still finds the
// damage and fails the run, with nothing after the damage printed.
TEST_F(SerialprintWholeJob, ADamagedJobHeldByXoffStillFailsTheRun) {
  serial_rig::Setup setup;
  setup.printers.push_back(
      {"serial", {{"serial_device", pty_.slave_path()}, {"serial_flow", "soft"}}});
  World world(setup);
  std::string text;
  for (int i = 0; text.size() < (1 << 20); ++i) text += "held line " + std::to_string(i) + "\n";
  const std::string gz = Gzip(text);
  PortReader port(pty_.master());
  serial_rig::Serialprint program({.args = {"-Pserial", "-Jreport"}});
  program.Write(gz.substr(0, 200));
  ASSERT_TRUE(port.WaitFor(96));
  pty_.Write("\x13");  // XOFF
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t before = port.size();
  // The rest without the trailer; it waits in the pipe while the line is held.
  std::thread writer([&] { program.Write(gz.substr(200, gz.size() - 208)); });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(port.size(), before);  // held: the job is not done yet
  siginfo_t ended{};
  waitid(P_PID, static_cast<id_t>(program.pid()), &ended, WEXITED | WNOHANG | WNOWAIT);
  EXPECT_EQ(ended.si_pid, 0);  // still running, not yet failed
  pty_.Write("\x11");  // XON
  writer.join();
  Result result = program.Wait();
  const std::string received = port.Finish();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("ERROR: Job \"report\" (standard input) is damaged ("),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(text.starts_with(received)) << received.size();
  EXPECT_GT(received.size(), text.size() / 2);
}

// The program's end of standard input may be non-blocking: it waits for the
// writer instead of spinning while the writer pauses.
TEST_F(SerialprintWholeJob, ANonBlockingStandardInputIsWaitedForWithoutSpinning) {
  auto world = OnePrinter();
  PortReader port(pty_.master());
  serial_rig::Serialprint program({.args = {"-Pserial"}, .stdin_nonblocking = true});
  // Whole blocks of 96 bytes: a read waits for a full block.
  const std::string first = serial_rig::EveryByteValue(96 * 50);
  const std::string second = serial_rig::EveryByteValue(7000);
  program.Write(first);
  ASSERT_TRUE(port.WaitFor(first.size()));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  program.Write(second);
  Result result = program.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(port.Finish() == first + second);
  EXPECT_LT(result.cpu_seconds, 0.5);
}

// Reading a PPD that is a FIFO would wait for a writer that never comes.
TEST_F(SerialprintWholeJob, APpdThatIsAFifoIsRefusedAndTheJobPrints) {
  auto world = OnePrinter();
  ASSERT_EQ(unlink(world->ppd_path.c_str()), 0);
  ASSERT_EQ(mkfifo(world->ppd_path.c_str(), 0644), 0);
  ExpectThePpdRefusedAndTheJobPrinted();
}

// Other PPD names that lead to no file to read: each is refused with the
// warning and the job prints. A sparse file of 1 GB is no PPD either, and is
// told so without reading it all.
TEST_F(SerialprintWholeJob, APpdThatIsNoFileToReadIsRefusedAndTheJobPrints) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    bool replaces;  // the PPD file is removed first
  } cases[] = {
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); },
       true},
      {"a link to a FIFO",
       [](const std::string& path) {
         ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0644), 0);
         ASSERT_EQ(symlink((path + ".fifo").c_str(), path.c_str()), 0);
       },
       true},
      {"a link to /dev/zero",
       [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, true},
      {"a sparse file of 1 GB",
       [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 1 << 30), 0); }, false},
  };
  for (const auto& ppd : cases) {
    SCOPED_TRACE(ppd.what);
    auto world = OnePrinter();
    if (ppd.replaces) {
      ASSERT_EQ(unlink(world->ppd_path.c_str()), 0);
    }
    ppd.make(world->ppd_path);
    ExpectThePpdRefusedAndTheJobPrinted();
  }
}

// A PPD name may lead to a terminal. Opening it to look at it must not make
// it the terminal of a run that has none: its hangup would end the job.
TEST_F(SerialprintWholeJob, APpdThatIsATerminalIsRefusedWithoutBecomingTheRunsTerminal) {
  auto world = OnePrinter();
  const int other = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(grantpt(other), 0);
  ASSERT_EQ(unlockpt(other), 0);
  ASSERT_EQ(unlink(world->ppd_path.c_str()), 0);
  ASSERT_EQ(symlink(ptsname(other), world->ppd_path.c_str()), 0);
  PortReader port(pty_.master());
  serial_rig::Serialprint program({.args = {"-Pserial"}, .new_session = true});
  const std::string first = serial_rig::EveryByteValue(96 * 50);
  const std::string second = serial_rig::EveryByteValue(3000);
  program.Write(first);
  ASSERT_TRUE(port.WaitFor(first.size()));
  close(other);  // the other terminal hangs up in the middle of the job
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  program.Write(second);
  Result result = program.Wait();
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(port.Finish() == first + second);
}

}  // namespace
