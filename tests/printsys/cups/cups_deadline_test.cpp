// Servers that hold the CUPS driver: one that trickles its answer a byte at a
// time, one that floods a PPD without end. A stand-in server (a fake) plays
// them: cupsd answers promptly and serves only the PPDs it was given.
#include <cups/cups.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "printsys/cups/cups_request_send.h"
#include "runtime/cups_globals.h"

using namespace lumivex;

namespace {

using Clock = std::chrono::steady_clock;

// Far slower than any deadline of these tests allows: an answer at this
// pace takes 20 seconds or more.
constexpr int kTrickleMs = 200;

// A successful IPP answer naming printer-uri-supported, as HTTP.
std::string IppReply(const std::string& uri) {
  return cups_testing::IppAnswer([&](ipp_t* response) {
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "dl");
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                 uri.c_str());
  });
}

bool Mentions(const std::vector<std::string>& messages, const std::string& part) {
  for (const std::string& message : messages)
    if (message.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    closedir(d);
  }
  return names;
}

class CupsDeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    ResetPrintSystemFailureForTesting();
    SelectPrintSystem(kPrintSystemCups);
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("autorestart", "no");
    driver_->SetOption("timeout", "1");
    temp_dir_ = harness::ScratchDir("ppdtemp");
    setenv("TMPDIR", temp_dir_.c_str(), 1);
    auto queue = std::make_unique<CupsQueue>();
    queue->name = "dl";
    queue_ = driver_->queues().printers.PushFront(std::move(queue));
  }
  void TearDown() override {
    if (harness::SandboxActive()) cups_testing::EndDriverTest(driver_);
  }
  // Serves the queue's attributes at once and its PPD as `ppd` says.
  harness::IppStandin::Handler PpdServer(harness::StandinReply ppd) {
    return [this, ppd](const harness::StandinRequest& request, int) {
      if (request.method == "POST") return harness::StandinReply{.raw = IppReply(uri_)};
      return ppd;
    };
  }
  void Serve(harness::IppStandin& standin) {
    uri_ = "ipp://127.0.0.1:" + std::to_string(standin.port()) + "/printers/dl";
    driver_->SetOption("port", std::to_string(standin.port()).c_str());
  }
  static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  std::unique_ptr<CupsDriver> driver_;
  CupsQueue* queue_ = nullptr;
  std::string temp_dir_;
  std::string uri_;
};

// Open's refresh against a server that trickles its answer: back after the
// deadline, with a message and a failure noted, and the server not asked
// again.
TEST_F(CupsDeadlineTest, ATricklingAnswerEndsTheRequestAtTheDeadline) {
  harness::IppStandin standin([this](const harness::StandinRequest&, int) {
    return harness::StandinReply{.raw = IppReply(uri_), .trickle_ms = kTrickleMs};
  });
  Serve(standin);
  harness::MessageCapture messages;
  const auto start = Clock::now();
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_TRUE(Mentions(messages.messages(), "did not answer within 1 seconds"))
      << (messages.messages().empty() ? "" : messages.messages()[0]);
  EXPECT_TRUE(PrintSystemFailed());
  EXPECT_FALSE(driver_->FindQueue("dl") && driver_->FindQueue("dl") != queue_);
  EXPECT_EQ(standin.Requests().size(), 1u);
}

// The request loop on its own: the caller gets the connection back with the
// time-out as the recorded error.
TEST_F(CupsDeadlineTest, TheRequestLoopGivesUpAtItsDeadline) {
  harness::IppStandin standin([this](const harness::StandinRequest&, int) {
    return harness::StandinReply{.raw = IppReply(uri_), .trickle_ms = kTrickleMs};
  });
  Serve(standin);
  HttpConnection http(httpConnect2("127.0.0.1", standin.port(), nullptr, AF_INET,
                                   HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr));
  ASSERT_TRUE(http);
  harness::MessageCapture messages;
  const auto start = Clock::now();
  IppRequest response =
      CupsSendRequest(http.get(), driver_->NewRequest(IPP_OP_CUPS_GET_PRINTERS), "/", -1, 1);
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_FALSE(response);
  EXPECT_EQ(GetCupsGlobals().last_error, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  EXPECT_TRUE(Mentions(messages.messages(), "did not answer within 1 seconds"));
}

TEST_F(CupsDeadlineTest, ATricklingPpdEndsTheDownloadAtTheDeadline) {
  // About 20 seconds at this pace.
  const std::string ppd = "*PPD-Adobe: \"4.3\"\n";
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ppd.size()) + "\r\n\r\n" + ppd;
  harness::IppStandin standin(
      PpdServer(harness::StandinReply{.raw = reply, .trickle_ms = kTrickleMs}));
  Serve(standin);
  harness::MessageCapture messages;
  const auto start = Clock::now();
  EXPECT_FALSE(driver_->GetQueuePPD(queue_));
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_TRUE(Mentions(messages.messages(), "did not answer within 1 seconds"));
  EXPECT_TRUE(PrintSystemFailed());
  EXPECT_EQ(Entries(temp_dir_), std::vector<std::string>{});
}

// Far more than any PPD: refused, whether the length is announced or the
// bytes just keep coming, and nothing is left in TMPDIR.
TEST_F(CupsDeadlineTest, AFloodIsNoPpd) {
  driver_->SetOption("timeout", "60");
  const std::string start = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
  const std::string head = "*PPD-Adobe: \"4.3\"\n";
  struct Case {
    const char* name;
    std::string raw;
  };
  const Case cases[] = {
      {"announced", start + "Content-Length: 314572800\r\n\r\n" + head},
      {"until the connection closes", start + "Connection: close\r\n\r\n" + head},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::IppStandin standin(PpdServer(harness::StandinReply{.raw = c.raw, .flood = true}));
    Serve(standin);
    queue_->ppd.reset();
    harness::MessageCapture messages;
    EXPECT_FALSE(driver_->GetQueuePPD(queue_));
    EXPECT_TRUE(Mentions(messages.messages(), "is larger than 16777216 bytes"))
        << (messages.messages().empty() ? "" : messages.messages()[0]);
    EXPECT_EQ(Entries(temp_dir_), std::vector<std::string>{});
    EXPECT_FALSE(PrintSystemFailed());
  }
}

TEST_F(CupsDeadlineTest, TheTimeoutSettingTakesSecondsFromOneToADay) {
  EXPECT_STREQ(driver_->GetOption("timeout"), "1");
  harness::MessageCapture messages;
  for (const char* bad : {"0", "-5", "86401", "9999999999999", "2x", "", " "}) {
    SCOPED_TRACE(bad);
    driver_->SetOption("timeout", bad);
    EXPECT_STREQ(driver_->GetOption("timeout"), "1");
  }
  EXPECT_EQ(messages.messages().size(), 7u);
  driver_->SetOption("timeout", "86400");
  EXPECT_STREQ(driver_->GetOption("timeout"), "86400");
  driver_->SetOption("timeout", nullptr);
  EXPECT_STREQ(driver_->GetOption("timeout"), "120");
}

}  // namespace
