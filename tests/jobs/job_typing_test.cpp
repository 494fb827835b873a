// OpenJob with the raw flag clear: typing by the install directory's rule
// files and conversion through stand-in filters of the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/printer.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "jobs/job_typing.h"
#include "jobs/open_job.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "runtime/handles.h"
#include "runtime/job_values.h"
#include "runtime/process.h"
#include "runtime/process_internal.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

constexpr const char* kTypes =
    "application/postscript ps string(0,%!)\n"
    "application/x-shell sh string(0,#!/bin/sh)\n"
    "image/gif gif string(0,GIF89a)\n"
    "application/octet-stream string(0,<00>)\n"
    "text/plain txt printable(0,1024)\n";

// Hands out one job per Give(): a file, or standard input.
class TypingDriver : public PrintSystem {
 public:
  TypingDriver() : PrintSystem(kPrintSystemLprng, "typing test", 0, {0, 0, 0}) {}
  std::string path;
  bool use_stdin = false;
  int Close() override { return 1; }
  int FilterQueueOption(Queue*, const char*, const char*) override { return 1; }
  cups_file_t* OpenJobInput(int, char*[], char* name, int size) override {
    if (use_stdin) {
      use_stdin = false;
      return cupsFileStdin();
    }
    if (path.empty()) return nullptr;
    snprintf(name, static_cast<size_t>(size), "%s", path.c_str());
    cups_file_t* file = cupsFileOpen(path.c_str(), "r");
    path.clear();
    return file;
  }
};

struct TestQueue : Queue {};

std::string ReadAll(cups_file_t* file) {
  std::string data;
  char buffer[8192];
  ssize_t length;
  while ((length = cupsFileRead(file, buffer, sizeof(buffer))) > 0)
    data.append(buffer, static_cast<size_t>(length));
  return data;
}

// The uncompressing child's pid, as the registry holds it; 0 when none.
pid_t UncompressingChild() {
  for (pid_t pid : process_internal::RunningPids()) {
    std::optional<ChildProcess> child = FindChild(pid);
    if (child && child->name == "uncompression") return pid;
  }
  return 0;
}

class JobTypingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    unsetenv("LUMIVEX_PARENT_FILTER");
    unsetenv("CONTENT_TYPE");
    install_ = harness::ScratchDir("install");
    ASSERT_EQ(mkdir((install_ + "/filters").c_str(), 0755), 0);
    harness::WriteFile(install_ + "/suite.types", kTypes);
    // Each stand-in marks its output with its name, its arguments and the
    // CONTENT_TYPE it saw.
    for (const char* filter : {"imagetops", "texttops", "hpgltops", "pdftops"}) {
      harness::WriteFile(install_ + "/filters/" + filter,
                         "#!/bin/sh\necho \"$(basename $0)|$1|$2|$3|$4|$5|${CONTENT_TYPE-unset}\"\n"
                         "exec cat\n",
                         0755);
    }
    harness::FreshEtc();
    FreeSettings();
    ASSERT_EQ(LoadSettings(install_.c_str(), kSettingsSystemOnly), 1);
    InstallPrintSystemForTesting(kPrintSystemLprng, &driver_);
    ASSERT_EQ(SelectPrintSystem(kPrintSystemLprng), &driver_);
    printer_.queue_name = "q";
    printer_.queue = &queue_;
    SetJobUser("alice");
    SetJobTitle("report");
    dir_ = harness::ScratchDir("jobs");
  }
  void TearDown() override {
    SetJobUser(nullptr);
    SetJobTitle(nullptr);
    ReleaseJobTyping();
    ReleasePrintSystem();
    InstallPrintSystemForTesting(kPrintSystemLprng, nullptr);
    FreeSettings();
  }
  // The job's converted data, read to its end.
  std::string Print(const std::string& data, const std::string& name = "job") {
    driver_.path = dir_ + "/" + name;
    harness::WriteFile(driver_.path, data);
    CupsFile job(OpenJob(&printer_, 0, 1, argv_, 1));
    if (!job) return "<none>";
    std::string out = ReadAll(job.get());
    job.reset();
    WaitForAllChildren();
    return out;
  }
  std::string Option(const char* name) {
    const char* value = QueueOptionValue(&queue_, name);
    return value ? value : "<unset>";
  }
  std::string install_;
  std::string dir_;
  TypingDriver driver_;
  TestQueue queue_;
  Printer printer_;
  char* argv_[2] = {const_cast<char*>("prog"), nullptr};
};

TEST_F(JobTypingTest, FilterByDocumentClass) {
  harness::MessageCapture capture;
  EXPECT_EQ(Print("GIF89a...."),
            "imagetops|q|alice|report|1| emit-jcl=false dis-p2p=true|unset\nGIF89a....");
  EXPECT_EQ(Option("dis-p2p"), "true");
  EXPECT_EQ(Option("emit-jcl"), "false");
  EXPECT_EQ(Print("plain words\n"), "texttops|q|alice|report|1||unset\nplain words\n");
  // The image's queue options were for that job only.
  EXPECT_EQ(Option("dis-p2p"), "<unset>");
  EXPECT_EQ(Option("emit-jcl"), "<unset>");
  // The script's kind reaches its filter, and only its filter.
  EXPECT_EQ(Print("#!/bin/sh\necho\n"),
            "texttops|q|alice|report|1||application/x-shell\n#!/bin/sh\necho\n");
  EXPECT_EQ(getenv("CONTENT_TYPE"), nullptr);
  EXPECT_EQ(Print("%!PS\nshowpage\n"), "%!PS\nshowpage\n");
  EXPECT_TRUE(capture.messages().empty());
}

TEST_F(JobTypingTest, OtherKindsPassRawForThatJobOnly) {
  SetQueueOption(&queue_, "raw", "false");
  const std::string binary("\0\1\2\3", 4);
  EXPECT_EQ(Print(binary), binary);
  EXPECT_EQ(Option("raw"), "true");
  EXPECT_EQ(Print("%!PS\n"), "%!PS\n");
  EXPECT_EQ(Option("raw"), "false");
  // No rule matches at all: the same.
  EXPECT_EQ(Print("\x01\xff"), "\x01\xff");
  EXPECT_EQ(Option("raw"), "true");
  ReleaseJobTyping();
  EXPECT_EQ(Option("raw"), "false");
}

TEST_F(JobTypingTest, Copies) {
  SetQueueOption(&queue_, "num-copies", "3");
  EXPECT_EQ(Print("words"), "texttops|q|alice|report|3| num-copies=3|unset\nwords");
  SetQueueOption(&queue_, "num-copies", "three");
  EXPECT_EQ(Print("words"), "texttops|q|alice|report|1| num-copies=three|unset\nwords");
}

TEST_F(JobTypingTest, CompressedPostScriptGoesThroughAnUncompressingChild) {
  const std::string ps = "%!PS-Adobe-3.0\n" + std::string(200000, '%') + "\nshowpage\n";
  harness::WriteFile(dir_ + "/job.ps", ps);
  ASSERT_EQ(harness::Run({.argv = {"gzip", dir_ + "/job.ps"}}).exit_code, 0);
  driver_.path = dir_ + "/job.ps.gz";
  CupsFile job(OpenJob(&printer_, 0, 1, argv_, 1));
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(ChildCount(), 1);
  std::string out = ReadAll(job.get());
  EXPECT_TRUE(out == ps) << out.size();
  job.reset();
  EXPECT_EQ(WaitForAllChildren(), 1);
}

// The decompressing child checks what it unpacks: every member of a whole
// job comes out; a cut or damaged one, or bytes after the last, end the
// data where it went wrong, and the child says which job it was.
TEST_F(JobTypingTest, TheUncompressingChildUnpacksEveryMemberAndReportsDamage) {
  const std::string first = "%!PS-Adobe-3.0\n" + std::string(150000, '%') + "\n";
  const std::string second = "showpage\n" + std::string(50000, '%') + "\n";
  auto gzip = [](const std::string& data) {
    harness::RunResult run = harness::Run({.argv = {"gzip", "-c"}, .stdin_data = data});
    EXPECT_EQ(run.exit_code, 0);
    return run.out;
  };
  const std::string a = gzip(first);
  const std::string b = gzip(second);
  const struct {
    const char* what;
    std::string data;
    bool whole;
  } cases[] = {
      {"two members", a + b, true},
      {"trailer missing", a.substr(0, a.size() - 8), false},
      {"cut in half", a.substr(0, a.size() / 2), false},
      {"plain bytes after the member", a + "words", false},
  };
  for (const auto& job : cases) {
    SCOPED_TRACE(job.what);
    driver_.path = dir_ + "/job.ps.gz";
    harness::WriteFile(driver_.path, job.data);
    testing::internal::CaptureStderr();
    CupsFile stream(OpenJob(&printer_, 0, 1, argv_, 1));
    ASSERT_NE(stream, nullptr);
    const pid_t child = UncompressingChild();
    EXPECT_NE(child, 0);
    std::string out = ReadAll(stream.get());
    stream.reset();
    // Its exit status says the job was damaged, as well as its report.
    EXPECT_EQ(WaitForChild(child, false, 0), job.whole ? 0 : 1);
    WaitForAllChildren();
    const std::string err = testing::internal::GetCapturedStderr();
    if (job.whole) {
      EXPECT_TRUE(out == first + second) << out.size();
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(first.starts_with(out)) << out.size();
      EXPECT_NE(err.find("ERROR: Job \"report\" (" + dir_ + "/job.ps.gz) is damaged ("),
                std::string::npos)
          << err;
    }
  }
}

// A reader that stops early ends the decompressing child: it does not go on
// unpacking a large job nobody reads, nor report the job as damaged.
TEST_F(JobTypingTest, TheUncompressingChildEndsWhenItsReaderStopsEarly) {
  const std::string ps = "%!PS-Adobe-3.0\n" + std::string(64 << 20, '%') + "\nshowpage\n";
  harness::RunResult gzip = harness::Run({.argv = {"gzip", "-c"}, .stdin_data = ps});
  ASSERT_EQ(gzip.exit_code, 0);
  driver_.path = dir_ + "/job.ps.gz";
  harness::WriteFile(driver_.path, gzip.out);
  testing::internal::CaptureStderr();
  CupsFile job(OpenJob(&printer_, 0, 1, argv_, 1));
  ASSERT_NE(job, nullptr);
  char start[100];
  EXPECT_EQ(cupsFileRead(job.get(), start, sizeof start), static_cast<ssize_t>(sizeof start));
  const auto stopped = std::chrono::steady_clock::now();
  job.reset();
  WaitForAllChildren();
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LT(waited, 5.0);
  EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
}

// A filter that writes before it has read all its input: the decompressing
// copy runs beside the reader, so neither side waits for the other.
TEST_F(JobTypingTest, CompressedJobForAFilterCannotDeadlock) {
  std::string text;
  for (int i = 0; text.size() < (2 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  harness::WriteFile(dir_ + "/job.txt", text);
  ASSERT_EQ(harness::Run({.argv = {"gzip", dir_ + "/job.txt"}}).exit_code, 0);
  driver_.path = dir_ + "/job.txt.gz";
  CupsFile job(OpenJob(&printer_, 0, 1, argv_, 1));
  ASSERT_NE(job, nullptr);
  std::string out = ReadAll(job.get());
  EXPECT_TRUE(out == "texttops|q|alice|report|1||unset\n" + text) << out.size();
  job.reset();
  WaitForAllChildren();
}

TEST_F(JobTypingTest, StandardInputIsCopiedAndTheCopyRemoved) {
  const std::string tmp = harness::ScratchDir("tmpdir");
  setenv("TMPDIR", tmp.c_str(), 1);
  harness::WriteFile(dir_ + "/stdin", "GIF89a from stdin");
  int saved = dup(0);
  int in = open((dir_ + "/stdin").c_str(), O_RDONLY);
  dup2(in, 0);
  close(in);
  driver_.use_stdin = true;
  cups_file_t* job = OpenJob(&printer_, 0, 1, argv_, 1);
  dup2(saved, 0);
  close(saved);
  unsetenv("TMPDIR");
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(harness::ListDir(tmp).empty());
  EXPECT_EQ(ReadAll(job),
            "imagetops|q|alice|report|1| emit-jcl=false dis-p2p=true|unset\nGIF89a from stdin");
  cupsFileClose(job);
  EXPECT_FALSE(JobInputFailed());
}

// Standard input is copied as it came, so a damaged gzip job there is
// checked where it is unpacked, like a spool file.
TEST_F(JobTypingTest, ADamagedCompressedJobOnStandardInputIsReported) {
  const std::string ps = "%!PS-Adobe-3.0\n" + std::string(100000, '%') + "\n";
  harness::RunResult gzip = harness::Run({.argv = {"gzip", "-c"}, .stdin_data = ps});
  ASSERT_EQ(gzip.exit_code, 0);
  harness::WriteFile(dir_ + "/stdin", gzip.out.substr(0, gzip.out.size() - 4));
  int saved = dup(0);
  int in = open((dir_ + "/stdin").c_str(), O_RDONLY);
  dup2(in, 0);
  close(in);
  driver_.use_stdin = true;
  testing::internal::CaptureStderr();
  CupsFile job(OpenJob(&printer_, 0, 1, argv_, 1));
  dup2(saved, 0);
  close(saved);
  ASSERT_NE(job, nullptr);
  const pid_t child = UncompressingChild();
  EXPECT_NE(child, 0);
  const std::string out = ReadAll(job.get());
  job.reset();
  EXPECT_EQ(WaitForChild(child, false, 0), 1);
  WaitForAllChildren();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ps.starts_with(out)) << out.size();
  EXPECT_NE(err.find("ERROR: Job \"report\" (standard input) is damaged ("), std::string::npos)
      << err;
}

TEST_F(JobTypingTest, FailureIsToldApartFromNoMoreJobs) {
  harness::MessageCapture capture;
  setenv("TMPDIR", "/nonexistent-dir", 1);
  driver_.use_stdin = true;
  EXPECT_EQ(OpenJob(&printer_, 0, 1, argv_, 1), nullptr);
  unsetenv("TMPDIR");
  EXPECT_TRUE(JobInputFailed());
  EXPECT_EQ(Option("raw"), "true");
  EXPECT_EQ(OpenJob(&printer_, 0, 1, argv_, 1), nullptr);  // no job left
  EXPECT_FALSE(JobInputFailed());
}

TEST_F(JobTypingTest, MissingFilterGivesAnEmptyJob) {
  unlink((install_ + "/filters/texttops").c_str());
  EXPECT_EQ(Print("words"), "");
}

}  // namespace
}  // namespace lumivex
