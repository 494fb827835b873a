// ExecOptions for children that must hold nothing else and whose failure to
// execute the parent must learn at once: the status pipe, the report format
// and closing every other descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "harness/sandbox.h"
#include "process_helpers.h"
#include "runtime/handles.h"
#include "runtime/process.h"

namespace {

using lumivex::ExecOptions;
using lumivex::ExecProgram;
using lumivex::Fd;
using lumivex::PipePair;
using lumivex::WaitForChild;

class ExecOptionsTest : public process_test::ProcessTest {};

// What the child wrote to the status pipe: its errno, or 0 at end of file.
int StatusOf(const char* program, const char* report = nullptr) {
  std::optional<PipePair> status = PipePair::Open(O_CLOEXEC);
  EXPECT_TRUE(status);
  pid_t pid = 0;
  ExecOptions options{.path = program,
                      .err = -1,
                      .pid_out = &pid,
                      .exec_failure = report,
                      .exec_status = status->write_end.get()};
  EXPECT_EQ(ExecProgram(options, {"-c", "exit 0"}), 0);
  status->write_end.reset();
  int child_errno = 0;
  ssize_t got = read(status->read_end.get(), &child_errno, sizeof(child_errno));
  WaitForChild(pid, false, 0);
  return got > 0 ? child_errno : 0;
}

TEST_F(ExecOptionsTest, StatusPipeTellsWhetherTheProgramRuns) {
  REQUIRE_SANDBOX();
  EXPECT_EQ(StatusOf("/bin/sh"), 0);
  EXPECT_EQ(StatusOf("/nonexistent/program"), ENOENT);
  const std::string plain = harness::ScratchDir("exec") + "/not-executable";
  harness::WriteFile(plain, "#!/bin/sh\n", 0644);
  EXPECT_EQ(StatusOf(plain.c_str()), EACCES);
}

TEST_F(ExecOptionsTest, ReportFormatAndClosingOtherDescriptors) {
  process_test::Pipe err;
  ASSERT_EQ(ExecProgram({.path = "/nonexistent/x",
                         .wait = true,
                         .err = err.write_end,
                         .exec_failure = "cannot run %s: %s\n"},
                        {}),
            1);
  EXPECT_EQ(process_test::ReadToEnd(err.read_end),
            "cannot run /nonexistent/x: No such file or directory\n");

  // A descriptor of the parent without close-on-exec is not the child's.
  Fd stray(open("/dev/null", O_RDONLY));
  const std::string check = "test -e /proc/self/fd/" + std::to_string(stray.get());
  EXPECT_EQ(ExecProgram({.path = "/bin/sh", .wait = true}, {"-c", check.c_str()}), 1);
}

}  // namespace
