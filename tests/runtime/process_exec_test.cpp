// Starting programs: arguments, environment, redirections, the descriptors
// the parent gives up, failures to start, and tools under the install
// directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "process_helpers.h"
#include "runtime/process.h"
#include "runtime/settings.h"
#include "runtime/signals.h"

namespace {

using lumivex::ExecProgram;
using lumivex::ExecProgramV;
using lumivex::WaitForChild;
using process_test::IsOpen;
using process_test::Pipe;
using process_test::ReadToEnd;

class ExecProgramTest : public process_test::ProcessTest {};

std::string FdLink(pid_t pid, int fd) {
  char target[512];
  std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
  return length < 0 ? "" : std::string(target, static_cast<size_t>(length));
}

TEST_F(ExecProgramTest, PassesAtMostFifteenInlineArguments) {
  Pipe out;
  // "-c", the script and $0 take three of the fifteen; 13 more are offered.
  EXPECT_EQ(
      ExecProgram({.path = "/bin/sh", .wait = true, .out = out.write_end, .close1 = out.read_end},
                  {"-c", "echo $# \"$@\"", "zero", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                   "10", "11", "12", "13"}),
      0);
  EXPECT_EQ(ReadToEnd(out.read_end), "12 1 2 3 4 5 6 7 8 9 10 11 12\n");
  close(out.read_end);

  // The list also ends at the first null entry.
  Pipe cut;
  EXPECT_EQ(ExecProgram({.path = "/bin/sh", .wait = true, .out = cut.write_end},
                        {"-c", "echo $# \"$@\"", "zero", "a", nullptr, "b"}),
            0);
  EXPECT_EQ(ReadToEnd(cut.read_end), "1 a\n");
  close(cut.read_end);
}

TEST_F(ExecProgramTest, VectorFormEnvironmentAndPidOut) {
  Pipe out;
  pid_t pid = 0;
  EXPECT_EQ(ExecProgramV({.path = "sh",
                          .out = out.write_end,
                          .close1 = out.read_end,
                          .env = {"LUMIVEX_ONE=first", "LUMIVEX_TWO=second value"},
                          .pid_out = &pid},
                         {"custom-argv0", "-c", "echo \"$0|$LUMIVEX_ONE|$LUMIVEX_TWO\""}),
            0);
  EXPECT_GT(pid, 0);
  std::optional<lumivex::ChildProcess> record = lumivex::FindChild(pid);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "sh");
  EXPECT_EQ(ReadToEnd(out.read_end), "custom-argv0|first|second value\n");
  EXPECT_EQ(WaitForChild(pid, false, 0), 0);
  close(out.read_end);
  EXPECT_EQ(getenv("LUMIVEX_ONE"), nullptr);  // only the child's environment
}

TEST_F(ExecProgramTest, ProgramThatCannotStartReportsAndGivesOne) {
  Pipe err;
  EXPECT_EQ(
      ExecProgram({.path = "/nonexistent/program", .wait = true, .err = err.write_end}, {"arg"}),
      1);
  EXPECT_EQ(ReadToEnd(err.read_end), "execv(/nonexistent/program): No such file or directory\n");
  close(err.read_end);
}

// Input and output pipes are the child's streams, the descriptors to close
// are not held by the child, and the parent's copies are handed over.
TEST_F(ExecProgramTest, RedirectsStreamsAndClosesHandedOverDescriptors) {
  Pipe in, out, err;
  ASSERT_EQ(write(in.write_end, "hello\n", 6), 6);
  close(in.write_end);
  pid_t pid = 0;
  const std::string script =
      "read line; echo \"out:$line\"; echo \"err:$line\" >&2;"
      " [ -e /proc/$$/fd/" +
      std::to_string(out.read_end) + " ] && echo held >&2; exit 0";
  ASSERT_EQ(ExecProgram({.path = "/bin/sh",
                         .in = in.read_end,
                         .out = out.write_end,
                         .err = err.write_end,
                         .close1 = out.read_end,
                         .close2 = err.read_end,
                         .pid_out = &pid},
                        {"-c", script.c_str()}),
            0);
  // Handed over: closed in the parent by the call.
  EXPECT_FALSE(IsOpen(in.read_end));
  EXPECT_FALSE(IsOpen(out.write_end));
  EXPECT_FALSE(IsOpen(err.write_end));
  EXPECT_EQ(ReadToEnd(out.read_end), "out:hello\n");
  EXPECT_EQ(ReadToEnd(err.read_end), "err:hello\n");
  EXPECT_EQ(WaitForChild(pid, false, 0), 0);
  close(out.read_end);
  close(err.read_end);
}

// 0 for input, 1 for output and 2 for error leave the stream as inherited and
// are no descriptors of the caller's to close; a negative one closes the
// stream in the child only.
TEST_F(ExecProgramTest, StandardStreamsLeftAloneAreNotClosedInTheParent) {
  struct Case {
    int in, out, err;
    bool child_has_out, child_has_err;
  };
  for (Case c : {Case{0, 1, 2, true, true}, Case{0, 0, 0, true, true}, Case{0, -1, 2, false, true},
                 Case{0, 1, -1, true, false}, Case{-1, -1, -1, false, false}}) {
    SCOPED_TRACE(std::to_string(c.in) + " " + std::to_string(c.out) + " " + std::to_string(c.err));
    pid_t pid = 0;
    ASSERT_EQ(
        ExecProgram({.path = "/bin/sh", .in = c.in, .out = c.out, .err = c.err, .pid_out = &pid},
                    {"-c", "exec sleep 2"}),
        0);
    usleep(200000);
    EXPECT_EQ(FdLink(pid, 1), c.child_has_out ? FdLink(getpid(), 1) : "");
    EXPECT_EQ(FdLink(pid, 2), c.child_has_err ? FdLink(getpid(), 2) : "");
    if (c.in < 0) {
      EXPECT_EQ(FdLink(pid, 0), "");
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(WaitForChild(pid, false, 0), -109);
    EXPECT_TRUE(IsOpen(0));
    EXPECT_TRUE(IsOpen(1));
    EXPECT_TRUE(IsOpen(2));
  }
}

// The same descriptor as output and error is one stream: both get it, and the
// parent gives it up once.
TEST_F(ExecProgramTest, SharedOutputAndErrorDescriptor) {
  Pipe both;
  int spare = dup(both.read_end);  // a number the parent still uses
  EXPECT_EQ(ExecProgram({.path = "/bin/sh",
                         .wait = true,
                         .out = both.write_end,
                         .err = both.write_end,
                         .close1 = both.read_end},
                        {"-c", "echo one; echo two >&2"}),
            0);
  EXPECT_FALSE(IsOpen(both.write_end));
  EXPECT_TRUE(IsOpen(spare));
  EXPECT_EQ(ReadToEnd(both.read_end), "one\ntwo\n");
  close(both.read_end);
  close(spare);
}

// A failed fork hands nothing over: the caller's descriptors stay open for the
// caller to close, errno tells why, and SIGCHLD is as it was.
TEST_F(ExecProgramTest, FailedForkLeavesDescriptorsWithTheCaller) {
  REQUIRE_SANDBOX();
  int rc = harness::RunInChild(
      [] {
        lumivex::InstallSignalHandlers("nobody");
        pid_t watched = 0;
        if (ExecProgram({.path = "/bin/sh", .pid_out = &watched}, {"-c", "exec sleep 5"}) != 0)
          return 10;
        rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 11;
        Pipe in, out;
        errno = 0;
        if (ExecProgram({.path = "/bin/true", .in = in.read_end, .out = out.write_end}, {}) != -1)
          return 12;
        if (errno != EAGAIN) return 13;
        if (!IsOpen(in.read_end) || !IsOpen(out.write_end)) return 14;
        if (ExecProgramV({.path = "/bin/true", .wait = true, .in = in.read_end}, {"true"}) != -1)
          return 15;
        if (!IsOpen(in.read_end)) return 16;
        struct sigaction child {};
        sigaction(SIGCHLD, nullptr, &child);
        if (child.sa_handler != lumivex::HandleChildSignal) return 17;
        if (lumivex::WatchChild(watched, 1, 0) != 0) return 18;
        if (lumivex::ChildCount() != 1) return 19;
        kill(watched, SIGKILL);
        if (WaitForChild(watched, false, 0) != -109) return 20;
        return 0;
      },
      true, 20000);
  EXPECT_EQ(rc, 0);
}

// With standard output closed, a new pipe's read end takes descriptor 1.
// Closing it in the child must not take away the standard output that the
// write end has just become.
TEST_F(ExecProgramTest, PipeEndOnAStandardDescriptorIsClosedBeforeRedirecting) {
  int rc = harness::RunInChild([] {
    int saved_out = dup(STDOUT_FILENO);
    close(STDOUT_FILENO);
    Pipe out;
    if (out.read_end != STDOUT_FILENO) return 10;
    int result =
        ExecProgram({.path = "/bin/sh", .wait = true, .out = out.write_end, .close1 = out.read_end},
                    {"-c", "echo reached"});
    const std::string data = ReadToEnd(out.read_end, 5000);
    dup2(saved_out, STDOUT_FILENO);
    if (result != 0) return 11;
    return data == "reached\n" ? 0 : 12;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ExecProgramTest, NoPathStartsNothing) {
  EXPECT_EQ(ExecProgram({.path = nullptr, .wait = true}, {}), -1);
  EXPECT_EQ(ExecProgramV({.path = nullptr}, {"x"}), -1);
  EXPECT_EQ(lumivex::ChildCount(), 0);
}

class RunToolTest : public process_test::ProcessTest {
 protected:
  void TearDown() override {
    lumivex::FreeSettings();
    ProcessTest::TearDown();
  }
};

TEST_F(RunToolTest, RunsUnderTheInstallDirectory) {
  REQUIRE_SANDBOX();
  harness::FreshEtc();
  lumivex::FreeSettings();
  const std::string install = harness::ScratchDir("runtool");
  const std::string record = install + "/record";
  ASSERT_EQ(mkdir((install + "/bin").c_str(), 0755), 0);
  harness::WriteFile(install + "/bin/probe",
                     "#!/bin/sh\n"
                     "echo \"$0 $*\" > " +
                         record +
                         "\n"
                         "[ -e /proc/$$/fd/1 ] && exit 1\n"
                         "[ -e /proc/$$/fd/2 ] && exit 2\n"
                         "exit 0\n",
                     0755);
  ASSERT_EQ(lumivex::LoadSettings(install.c_str(), lumivex::kSettingsSystemOnly), 1);

  const std::vector<std::string> argv = {"probe", "a", "b"};
  EXPECT_EQ(lumivex::RunTool("probe", argv, nullptr, true, false), 1);
  EXPECT_EQ(harness::ReadFile(record), install + "/bin/probe a b\n");
  EXPECT_EQ(argv[0], "probe");  // the caller's vector is left as it was
  EXPECT_EQ(lumivex::RunTool("probe", argv, nullptr, true, true), 0);  // quiet: no output, no error

  pid_t pid = 0;
  EXPECT_EQ(lumivex::RunTool("probe", {"x"}, &pid, false, true), 0);
  EXPECT_EQ(WaitForChild(pid, false, 0), 0);
  EXPECT_EQ(lumivex::RunTool("missing", {"missing"}, nullptr, true, true), 1);
}

TEST_F(RunToolTest, NoInstallDirectoryRunsNothing) {
  lumivex::FreeSettings();
  ASSERT_EQ(lumivex::GetInstallDir(), nullptr);
  EXPECT_EQ(lumivex::RunTool("probe", {"probe"}, nullptr, true, true), -1);
  EXPECT_EQ(lumivex::ChildCount(), 0);
}

}  // namespace
