// The signal policy: dispositions and flags, and the fatal report of a
// program that crashes after installing it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/handles.h"
#include "runtime/process.h"
#include "runtime/signals.h"

namespace {

using lumivex::HandleChildSignal;
using lumivex::HandleFatalSignal;
using lumivex::InstallSignalHandlers;
using lumivex::SetSignalHandler;

struct sigaction Current(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action;
}

TEST(SignalPolicy, InstallSetsTheTableOfDispositions) {
  InstallSignalHandlers("signals_test");
  for (int fatal : {SIGABRT, SIGSEGV, SIGILL, SIGBUS, SIGFPE}) {
    struct sigaction action = Current(fatal);
    EXPECT_EQ(action.sa_handler, HandleFatalSignal) << fatal;
    EXPECT_TRUE(action.sa_flags & SA_RESTART) << fatal;
  }
  EXPECT_EQ(Current(SIGPIPE).sa_handler, SIG_IGN);
  struct sigaction child = Current(SIGCHLD);
  EXPECT_EQ(child.sa_handler, HandleChildSignal);
  EXPECT_FALSE(child.sa_flags & SA_RESTART);
  EXPECT_FALSE(child.sa_flags & SA_SIGINFO);
}

// Slow calls must see EINTR for the three interrupting signals only.
TEST(SignalPolicy, RestartFlagFollowsTheSignal) {
  auto noop = [](int) {};
  struct Case {
    int signal_number;
    bool restart;
  };
  for (Case c : {Case{SIGCHLD, false}, Case{SIGPIPE, false}, Case{SIGALRM, false},
                 Case{SIGTERM, true}, Case{SIGHUP, true}, Case{SIGUSR1, true}}) {
    SCOPED_TRACE(c.signal_number);
    lumivex::SignalHandlerFn previous = SetSignalHandler(c.signal_number, noop);
    ASSERT_NE(previous, SIG_ERR);
    struct sigaction action = Current(c.signal_number);
    EXPECT_EQ(action.sa_handler, +noop);
    EXPECT_EQ((action.sa_flags & SA_RESTART) != 0, c.restart);
    sigset_t empty;
    sigemptyset(&empty);
    for (int s = 1; s < NSIG; ++s) EXPECT_EQ(sigismember(&action.sa_mask, s), 0);
    EXPECT_EQ(SetSignalHandler(c.signal_number, previous), +noop);
  }
}

TEST(SignalPolicy, AlarmInterruptsASlowRead) {
  SetSignalHandler(SIGALRM, [](int) {});
  std::optional<lumivex::PipePair> ends = lumivex::PipePair::Open();
  ASSERT_TRUE(ends);
  alarm(1);
  char byte;
  errno = 0;
  EXPECT_EQ(read(ends->read_end.get(), &byte, 1), -1);
  EXPECT_EQ(errno, EINTR);
  SetSignalHandler(SIGALRM, SIG_DFL);
}

TEST(SignalPolicy, HandingBackThePreviousHandlerRestoresItExactly) {
  InstallSignalHandlers("signals_test");
  struct sigaction before = Current(SIGCHLD);
  lumivex::SignalHandlerFn previous = SetSignalHandler(SIGCHLD, SIG_DFL);
  EXPECT_EQ(previous, HandleChildSignal);
  EXPECT_EQ(Current(SIGCHLD).sa_handler, SIG_DFL);
  EXPECT_EQ(SetSignalHandler(SIGCHLD, previous), SIG_DFL);
  struct sigaction after = Current(SIGCHLD);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags, before.sa_flags);

  // A handler installed elsewhere with SA_SIGINFO keeps its form and flags.
  struct sigaction foreign {};
  foreign.sa_sigaction = [](int, siginfo_t*, void*) {};
  foreign.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&foreign.sa_mask);
  sigaddset(&foreign.sa_mask, SIGUSR2);
  ASSERT_EQ(sigaction(SIGUSR1, &foreign, nullptr), 0);
  lumivex::SignalHandlerFn saved = SetSignalHandler(SIGUSR1, SIG_IGN);
  SetSignalHandler(SIGUSR1, saved);
  struct sigaction restored = Current(SIGUSR1);
  EXPECT_EQ(restored.sa_sigaction, foreign.sa_sigaction);
  EXPECT_EQ(restored.sa_flags & (SA_SIGINFO | SA_ONSTACK), SA_SIGINFO | SA_ONSTACK);
  EXPECT_EQ(sigismember(&restored.sa_mask, SIGUSR2), 1);
  SetSignalHandler(SIGUSR1, SIG_DFL);
}

TEST(SignalPolicy, InvalidSignalGivesSigErr) {
  EXPECT_EQ(SetSignalHandler(0, SIG_DFL), SIG_ERR);
  EXPECT_EQ(SetSignalHandler(NSIG + 5, SIG_DFL), SIG_ERR);
  EXPECT_EQ(SetSignalHandler(SIGKILL, SIG_IGN), SIG_ERR);
}

// The crash program runs as built, under the sanitizers when they are on:
// the policy installs its handlers with sigaction after the sanitizer runtime
// has set its own, and the runtime lets a program's own handlers replace its
// ones, so the report below is the library's. Nothing is switched off in
// ASAN_OPTIONS, so a sanitizer report in place of ours would fail the test.
struct Crash {
  const char* mode;
  int signal_number;
};

class FatalReport : public testing::TestWithParam<Crash> {};

TEST_P(FatalReport, NamesProgramPidAndSignalDumpsTheStackAndSkipsAtexit) {
  const Crash crash = GetParam();
  const std::string program = harness::TestProgram("signals_crash");
  harness::RunResult result = harness::Run({.argv = {program, crash.mode}, .timeout_ms = 20000});

  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.exit_code, 100 + crash.signal_number) << result.err;
  // Neither the atexit handler nor the stdio buffers ran.
  EXPECT_EQ(result.out, "");

  // "<name> (<pid>): Caught fatal signal N!! Aborting.\n"
  const std::string marker =
      "Caught fatal signal " + std::to_string(crash.signal_number) + "!! Aborting.\n";
  size_t at = result.err.find(marker);
  ASSERT_NE(at, std::string::npos) << result.err;
  const std::string first = result.err.substr(0, at);
  ASSERT_EQ(first.rfind(program + " (", 0), 0u) << first;
  ASSERT_GE(first.size(), program.size() + 5);
  ASSERT_EQ(first.substr(first.size() - 3), "): ");
  const std::string pid = first.substr(program.size() + 2, first.size() - program.size() - 5);
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << pid;

  // "Process <pid> Stack dump:\n\n", then tab-led frames, then an empty line.
  const std::string rest = result.err.substr(at + marker.size());
  const std::string heading = "Process " + pid + " Stack dump:\n\n";
  ASSERT_EQ(rest.rfind(heading, 0), 0u) << rest;
  std::string frames = rest.substr(heading.size());
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.substr(frames.size() - 2), "\n\n") << frames;
  frames.pop_back();
  int count = 0;
  for (size_t begin = 0; begin < frames.size();) {
    size_t end = frames.find('\n', begin);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(frames[begin], '\t') << frames.substr(begin, end - begin);
    ++count;
    begin = end + 1;
  }
  EXPECT_GE(count, 3) << frames;
  // The dump routine's own frame is left out; the handler's is in.
  EXPECT_EQ(frames.find("PrintStackDump"), std::string::npos) << frames;
  EXPECT_NE(frames.find("HandleFatalSignal"), std::string::npos) << frames;
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalReport,
                         testing::Values(Crash{"segv", SIGSEGV}, Crash{"abort", SIGABRT},
                                         Crash{"fpe", SIGFPE}, Crash{"ill", SIGILL},
                                         Crash{"bus", SIGBUS}),
                         [](const testing::TestParamInfo<Crash>& info) {
                           return std::string(info.param.mode);
                         });

TEST(FatalReportEdges, WithoutProgramNameTheReportStartsWithTheSignal) {
  harness::RunResult result =
      harness::Run({.argv = {harness::TestProgram("signals_crash"), "anonymous-segv"}});
  EXPECT_EQ(result.exit_code, 111) << result.err;
  EXPECT_EQ(result.err.rfind("Caught fatal signal 11!! Aborting.\nProcess ", 0), 0u) << result.err;
}

// The report is written with write(2), not through stdio, whose state at
// the moment of the fault is unknown.
TEST(FatalReportEdges, ReportDoesNotNeedTheStdioStream) {
  harness::RunResult result =
      harness::Run({.argv = {harness::TestProgram("signals_crash"), "segv-stdio-closed"}});
  EXPECT_EQ(result.exit_code, 111) << result.err;
  EXPECT_NE(result.err.find("Caught fatal signal 11!! Aborting.\nProcess "), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\t" + harness::TestProgram("signals_crash") + "("), std::string::npos)
      << result.err;
}

TEST(FatalReportEdges, BeforeInstallationTheSystemDefaultApplies) {
  // The sanitizer's own SEGV handler would stand in for the system default.
  harness::RunResult result =
      harness::Run({.argv = {harness::TestProgram("signals_crash"), "unhandled-segv"},
                    .env = {"ASAN_OPTIONS=handle_segv=0"}});
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_EQ(result.err.find("Caught fatal signal"), std::string::npos) << result.err;
}

TEST(FatalReportEdges, IgnoredSigpipeTurnsIntoEpipe) {
  harness::RunResult result =
      harness::Run({.argv = {harness::TestProgram("signals_crash"), "pipe"}});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Broken pipe"), std::string::npos) << result.err;
}

}  // namespace
