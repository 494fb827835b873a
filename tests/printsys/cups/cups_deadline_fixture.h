// What the tests of a call's deadline share: the `timeout` they set, a
// call run on a thread of its own so that one that does not end fails its
// test instead of holding the suite, and a driver pointed at a stand-in
// server (a fake) that misbehaves.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cups_test_util.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"

namespace cups_deadline_testing {

using Clock = std::chrono::steady_clock;

inline constexpr int kTimeout = 2;
// What a call may take: its deadline, a wait slice of the library and slack
// for a loaded machine.
inline constexpr double kBound = kTimeout + 1.5;
// How long a test waits for a call that does not end before it lets the
// call's servers go.
inline constexpr double kGiveUp = 3 * kTimeout + 4;
inline constexpr int kTrickleMs = 200;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `call` on a thread of its own (set up first by `prepare`, on that
// thread) and waits for it at most kGiveUp seconds; then `release` lets a
// call that is still held go (its servers end) and the thread is joined.
// The seconds the call took before the test stopped waiting.
inline double TimedCall(
    const std::function<void()>& call, const std::function<void()>& release,
    const std::function<void()>& prepare = [] {}) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  const auto start = Clock::now();
  std::thread thread([&] {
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

class DeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    lumivex::ResetPrintSystemFailureForTesting();
    lumivex::SelectPrintSystem(lumivex::kPrintSystemCups);
    // The client keeps a TLS server's certificate under its home.
    setenv("HOME", harness::ScratchDir("home").c_str(), 1);
    setenv("TMPDIR", harness::ScratchDir("ppdtemp").c_str(), 1);
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("autorestart", "no");
    driver_->SetOption("timeout", std::to_string(kTimeout).c_str());
  }
  void TearDown() override {
    if (harness::SandboxActive()) cups_testing::EndDriverTest(driver_);
  }
  // A driver opened for an earlier server would read the new one's queues
  // as soon as its port changes.
  void Serve(int port) {
    if (driver_->is_open()) {
      driver_->Close();
      driver_->SetOption("address", "127.0.0.1");
    }
    driver_->SetOption("port", std::to_string(port).c_str());
  }
  void Serve(const harness::IppStandin& standin) { Serve(standin.port()); }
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
  // Runs call as TimedCall does, and expects it to end in time as a call
  // out of time.
  void ExpectEndsOutOfTime(const std::string& name, const std::function<void()>& call,
                           const std::function<void()>& release) {
    harness::MessageCapture messages;
    const double seconds = TimedCall(call, release);
    std::cout << name << ": " << seconds << " s\n";
    EXPECT_LT(seconds, kBound);
    ExpectOutOfTime(messages);
  }

  std::unique_ptr<lumivex::CupsDriver> driver_;
};

}  // namespace cups_deadline_testing
