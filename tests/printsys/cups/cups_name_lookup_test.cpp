// Lookups that outlive their call are left running on threads of their own,
// which take none of the process's signals; a name server that never
// answers gets at most 16 of them, however many names it is asked about.
// The name server is the test's own UDP socket (MuteNameServer); the
// threads are counted in /proc/self/task.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cups_call_fixture.h"
#include "cups_name_server_fixture.h"
#include "cups_test_util.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"

using namespace lumivex;

namespace {

using namespace cups_testing;

// The lookups the driver may leave running at once.
constexpr size_t kMostLeft = 16;

std::set<std::string> Threads() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename());
  return ids;
}

// The threads that are not among those of before.
std::set<std::string> ThreadsSince(const std::set<std::string>& before) {
  std::set<std::string> now = Threads(), added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                      std::inserter(added, added.end()));
  return added;
}

// The signals a thread of the process blocks; nothing once it has ended.
std::optional<unsigned long long> Blocked(const std::string& id) {
  std::ifstream status("/proc/self/task/" + id + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  return std::nullopt;
}

// Every signal a thread can block.
unsigned long long AllSignals() {
  unsigned long long all = 0;
  for (int signal = 1; signal < 32; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) all |= 1ull << (signal - 1);
  return all;
}

using CupsNameLookup = CupsNameServerTest;

// Forty calls, each to a name of its own that the name server never
// answers: each call while fewer than 16 lookups are left runs out of time
// and leaves its lookup running; every call after that ends at once without
// asking. Once the name server is gone the lookups end, and a name is looked
// up again.
TEST_F(CupsNameLookup, AtMostSixteenLookupsAreLeftRunning) {
  driver_->SetOption("timeout", "1");
  auto names = std::make_unique<MuteNameServer>("127.0.0.1 cups.lumivex.test\n");
  // Five tries of 10 s, the most the resolver makes: every lookup outlives
  // the forty calls by far.
  std::string resolver = harness::ReadFile("/etc/resolv.conf");
  const size_t attempts = resolver.find("attempts:3");
  ASSERT_NE(attempts, std::string::npos) << resolver;
  resolver.replace(attempts, 10, "attempts:5");
  harness::WriteFile("/etc/resolv.conf", resolver);
  const std::set<std::string> before = Threads();
  size_t most = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "name" + std::to_string(i) + ".lumivex.test";
    SCOPED_TRACE(name);
    ResetPrintSystemFailureForTesting();
    Serve(name, 631);
    const size_t left_before = ThreadsSince(before).size();
    harness::MessageCapture messages;
    const double seconds =
        TimedCall([&] { EXPECT_EQ(driver_->Open(0), 1); }, [&] { names->Stop(); });
    const std::set<std::string> left = ThreadsSince(before);
    most = std::max(most, left.size());
    std::cout << name << ": " << seconds << " s, " << left.size() << " lookups left running\n";
    EXPECT_LE(left.size(), kMostLeft);
    if (left_before < kMostLeft) {
      EXPECT_LT(seconds, 1 + 1.5);  // the deadline, and slack as in kBound
      EXPECT_EQ(Count(messages.messages(), "did not answer within 1 seconds"), 1)
          << Joined(messages.messages());
      EXPECT_EQ(left.size(), left_before + 1);
    } else {
      EXPECT_LT(seconds, 1);
      EXPECT_EQ(messages.messages(), std::vector<std::string>{"Connection to CUPS server failed."});
      EXPECT_EQ(left.size(), left_before);
    }
    EXPECT_TRUE(PrintSystemFailed());
    // Not one of the process's signals goes to a lookup's thread.
    for (const std::string& id : left) {
      const auto blocked = Blocked(id);
      EXPECT_EQ(blocked.value_or(AllSignals()) & AllSignals(), AllSignals()) << id;
    }
  }
  EXPECT_EQ(most, kMostLeft);

  // With its queries refused, each lookup ends at the resolver's next try,
  // 10 s apart at most.
  names->Stop();
  for (int waited = 0; waited < 150 && !ThreadsSince(before).empty(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ThreadsSince(before).empty());
  // A stand-in plays the CUPS server: it only has to answer, once the name
  // leads to it.
  harness::IppStandin server([](const harness::StandinRequest& request, int) {
    if (request.operation == kGetPrinters)
      return harness::StandinReply{.raw = IppAnswer([](ipp_t* response) {
                                     ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME,
                                                  "printer-name", nullptr, "kept");
                                   })};
    return harness::StandinReply{.raw = IppAnswer([](ipp_t*) {})};
  });
  ResetPrintSystemFailureForTesting();
  Serve("cups.lumivex.test", server.port());
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_TRUE(driver_->FindQueue("kept")) << Joined(messages.messages());
  EXPECT_FALSE(PrintSystemFailed());
}

}  // namespace
