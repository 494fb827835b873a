// What the tests of a CUPS call's bounds share: a driver with `timeout` 2
// against stand-in servers, calls timed on a thread of their own, and the
// process's peak memory.
#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cups_test_util.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/print_system.h"
#include "runtime/cups_globals.h"

namespace cups_testing {

using Clock = std::chrono::steady_clock;

constexpr int kTimeout = 2;
// What a call may take: its deadline, a wait slice of the library and slack
// for a loaded machine.
constexpr double kBound = kTimeout + 1.5;
// How long a test waits for a call that does not end before it lets the
// call's servers go.
constexpr double kGiveUp = 3 * kTimeout + 4;

constexpr int kGetPrinters = 0x4002;
constexpr int kGetClasses = 0x4005;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `call` on a thread of its own (set up first by `prepare`, on that
// thread) and waits for it at most kGiveUp seconds; then `release` lets a
// call that is still held go (its servers end) and the thread is joined.
// The seconds the call took before the test stopped waiting. The client
// library's password callback is per thread: the driver's is set on the
// call's thread too.
inline double TimedCall(
    const std::function<void()>& call, const std::function<void()>& release,
    const std::function<void()>& prepare = [] {}) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  const auto start = Clock::now();
  const lumivex::CupsGlobals& globals = lumivex::GetCupsGlobals();
  std::thread thread([&] {
    cupsSetPasswordCB2(globals.password_cb, globals.password_data);
    prepare();
    call();
    done.set_value();
  });
  const bool ended =
      finished.wait_for(std::chrono::duration<double>(kGiveUp)) == std::future_status::ready;
  const double seconds = SecondsSince(start);
  if (!ended) release();
  thread.join();
  return seconds;
}

inline int Count(const std::vector<std::string>& messages, const std::string& part) {
  int count = 0;
  for (const std::string& message : messages) count += message.find(part) != std::string::npos;
  return count;
}

inline std::string Joined(const std::vector<std::string>& messages) {
  std::string all;
  for (const std::string& message : messages) all += message + "|";
  return all;
}

// The peak of the process's memory (or another field), from /proc; the
// peak is set back to what is in use now by writing "5" to clear_refs.
inline long PeakKb(const char* field = "VmHWM:") {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// A driver with `timeout` 2 and no restart, for stand-in servers.
class CupsCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    lumivex::ResetPrintSystemFailureForTesting();
    lumivex::SelectPrintSystem(lumivex::kPrintSystemCups);
    // The client keeps a TLS server's certificate under its home.
    setenv("HOME", harness::ScratchDir("home").c_str(), 1);
    setenv("TMPDIR", harness::ScratchDir("ppdtemp").c_str(), 1);
    driver_ = NewDriver();
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("autorestart", "no");
    driver_->SetOption("timeout", std::to_string(kTimeout).c_str());
  }
  void TearDown() override {
    if (harness::SandboxActive()) EndDriverTest(driver_);
  }
  // A queue of the driver's own, for GetQueuePPD.
  lumivex::CupsQueue* MakeQueue() {
    auto queue = std::make_unique<lumivex::CupsQueue>();
    queue->name = "dl";
    return driver_->queues().printers.PushFront(std::move(queue));
  }
  // What a call that ran out of time leaves: one message, a failure noted.
  void ExpectOutOfTime(const harness::MessageCapture& messages) {
    EXPECT_EQ(Count(messages.messages(), "did not answer within 2 seconds"), 1)
        << Joined(messages.messages());
    EXPECT_TRUE(lumivex::PrintSystemFailed());
  }

  std::unique_ptr<lumivex::CupsDriver> driver_;
};

}  // namespace cups_testing
