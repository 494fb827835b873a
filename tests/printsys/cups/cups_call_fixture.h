// What the tests of a CUPS call's bounds share: a driver with `timeout` 2
// against stand-in servers, calls timed on a thread of their own, and the
// process's peak memory.
#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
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

// A server that answers a byte at a time, this far apart: an answer takes
// 20 s or more.
constexpr int kTrickleMs = 200;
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

// head, then the pieces piece(0) to piece(count - 1), packed by zlib as
// gzip (window bits 16 + MAX_WBITS) or as raw deflate (-MAX_WBITS), which
// is what the client library unpacks for "Content-Encoding: deflate".
inline std::string Packed(const std::string& head, const std::function<std::string(size_t)>& piece,
                          size_t count, int window_bits = 16 + MAX_WBITS) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  char buffer[65536];
  auto pump = [&](const std::string& in, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  pump(head, Z_NO_FLUSH);
  for (size_t i = 0; i < count; ++i) pump(piece(i), Z_NO_FLUSH);
  pump("", Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// head, then block `repeat` times, packed as gzip.
inline std::string Packed(const std::string& head, const std::string& block, size_t repeat) {
  return Packed(
      head, [&block](size_t) { return block; }, repeat);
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
  // GetQueuePPD of a queue whose server is its own PPD host and sends body
  // (with the extra header fields) as the PPD: the PPD kept or none, the
  // seconds it took and how far the process's peak memory grew.
  struct Download {
    lumivex::PpdFile* ppd;
    double seconds;
    long growth_kb;
  };
  Download DownloadPpd(const std::string& body, const std::string& fields = "") {
    int port = 0;
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (request.method == "POST")
        return harness::StandinReply{
            .raw = WhereAnswer("ipp://127.0.0.1:" + std::to_string(port) + "/printers/dl")};
      return harness::StandinReply{
          .raw = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + fields +
                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
    });
    port = server.port();
    if (driver_->is_open()) driver_->Close();
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("port", std::to_string(port).c_str());
    lumivex::CupsQueue* queue = MakeQueue();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = PeakKb("VmRSS:");
    const auto start = Clock::now();
    Download download{driver_->GetQueuePPD(queue), 0, 0};
    download.seconds = SecondsSince(start);
    download.growth_kb = PeakKb() - before;
    // The record stays the caller's while the PPD is looked at.
    taken_.push_back(driver_->queues().printers.Take(queue));
    return download;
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
  std::vector<std::unique_ptr<lumivex::CupsQueue>> taken_;
};

}  // namespace cups_testing
