// The PPD download against the stand-in server (a fake: cupsd offers no
// Digest): how the GET answers 401, and how often it tries.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cups_ppd_fixture.h"
#include "cups_test_util.h"
#include "harness/ipp_standin.h"
#include "ppd/marking.h"
#include "runtime/cups_globals.h"

using namespace lumivex;

namespace {

std::string Local(int port, const std::string& resource) {
  return "ipp://127.0.0.1:" + std::to_string(port) + resource;
}

std::string PpdReply() {
  const std::string ppd = cups_testing::SmallPpd();
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(ppd.size()) + "\r\n\r\n" + ppd;
}

std::string BasicOf(const std::string& user_password) {
  char encoded[256];
  httpEncode64_2(encoded, sizeof encoded, user_password.data(),
                 static_cast<int>(user_password.size()));
  return std::string("Basic ") + encoded;
}

class CupsPpdDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    SelectPrintSystem(kPrintSystemCups);
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("autorestart", "no");
    // No local certificate: only a password can answer.
    driver_->SetOption("certs", harness::ScratchDir("nocerts").c_str());
    SetCupsUser("alice");
    auto queue = std::make_unique<CupsQueue>();
    queue->name = "dl";
    queue_ = driver_->queues().printers.PushFront(std::move(queue));
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    driver_.reset();
    ReleasePrintSystem();
    SetCupsUser(nullptr);
  }
  // Serves the attributes, then answers every GET with `challenge` until
  // it carries `accepted`.
  static harness::IppStandin::Handler Server(int* port, std::string challenge,
                                             std::string accepted) {
    return [port, challenge, accepted](const harness::StandinRequest& request, int) {
      harness::StandinReply reply;
      if (request.method == "POST")
        reply.raw = cups_testing::WhereAnswer(Local(*port, "/printers/dl"));
      else if (!accepted.empty() && request.authorization == accepted)
        reply.raw = PpdReply();
      else
        reply = {.http_status = 401, .headers = {"WWW-Authenticate: " + challenge}};
      return reply;
    };
  }
  int Gets(const harness::IppStandin& standin) {
    int gets = 0;
    for (const auto& request : standin.Requests()) gets += request.method == "GET";
    return gets;
  }

  std::unique_ptr<CupsDriver> driver_;
  CupsQueue* queue_ = nullptr;
};

TEST_F(CupsPpdDownloadTest, BasicCredentialsFetchAProtectedPpd) {
  int port = 0;
  harness::IppStandin standin(Server(&port, "Basic realm=\"CUPS\"", BasicOf("alice:secret")));
  port = standin.port();
  driver_->SetOption("port", std::to_string(port).c_str());
  driver_->SetOption("password", "secret");
  PpdFile* ppd = driver_->GetQueuePPD(queue_);
  ASSERT_TRUE(ppd);
  EXPECT_TRUE(PpdFindMarkedChoice(ppd, "PageSize"));
  EXPECT_EQ(Gets(standin), 2);
  std::vector<harness::StandinRequest> requests = standin.Requests();
  EXPECT_EQ(requests.back().path, "/printers/dl.ppd");
}

TEST_F(CupsPpdDownloadTest, RefusalsEndAfterBoundedTries) {
  struct Case {
    const char* challenge;
    const char* password;
    int most_gets;
  };
  const Case cases[] = {
      {"Digest realm=\"CUPS\", nonce=\"n1\"", "", 1},
      {"Digest realm=\"CUPS\", nonce=\"n1\"", "wrong", 5},
      {"Basic realm=\"CUPS\"", "wrong", 5},
      {"Negotiate", "wrong", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.challenge) + " / " + c.password);
    int port = 0;
    harness::IppStandin standin(Server(&port, c.challenge, ""));
    port = standin.port();
    driver_->SetOption("port", std::to_string(port).c_str());
    driver_->SetOption("password", c.password);
    EXPECT_FALSE(driver_->GetQueuePPD(queue_));
    EXPECT_GE(Gets(standin), 1);
    EXPECT_LE(Gets(standin), c.most_gets);
  }
}

// Where the PPD is asked for: this machine under its host name is
// 127.0.0.1, a class's first printer member, nowhere for a URI that names no
// printer.
TEST_F(CupsPpdDownloadTest, ThePpdIsAskedForWhereThePrinterIs) {
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  struct Case {
    std::string uri;  // {port} stands for the stand-in's port
    std::vector<std::string> members;
    const char* get;  // none: no GET at all
  };
  const std::vector<Case> cases = {
      {"ipp://" + std::string(host) + ":{port}/printers/other", {}, "/printers/other.ppd"},
      {"ipp://127.0.0.1:{port}/classes/team",
       {"ipp://127.0.0.1:{port}/classes/inner", "ipp://127.0.0.1:{port}/printers/m1"},
       "/printers/m1.ppd"},
      {"ipp://127.0.0.1:{port}/printers/", {}, nullptr},
      {"ipp://127.0.0.1:{port}/classes/team", {"ipp://127.0.0.1:{port}/classes/inner"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    int port = 0;
    auto fill = [&port](std::string text) {
      const std::string key = "{port}";
      for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), std::to_string(port));
      return text;
    };
    harness::IppStandin standin([&](const harness::StandinRequest& request, int) {
      harness::StandinReply reply;
      if (request.method == "POST") {
        std::vector<std::string> members;
        for (const std::string& member : c.members) members.push_back(fill(member));
        reply.raw = cups_testing::WhereAnswer(fill(c.uri), members);
      } else {
        reply.raw = PpdReply();
      }
      return reply;
    });
    port = standin.port();
    driver_->SetOption("port", std::to_string(port).c_str());
    queue_->ppd.reset();
    EXPECT_EQ(driver_->GetQueuePPD(queue_) != nullptr, c.get != nullptr);
    std::vector<std::string> gets;
    for (const auto& request : standin.Requests())
      if (request.method == "GET") gets.push_back(request.path);
    EXPECT_EQ(gets, c.get ? std::vector<std::string>{c.get} : std::vector<std::string>{});
  }
}

}  // namespace
