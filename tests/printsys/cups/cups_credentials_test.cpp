// Credentials go only to the configured server. Two stand-in servers (fakes:
// cupsd never names another server in its answers, and offers no Digest):
// the configured one names the second only in its answers, and the second
// records everything it receives. It must get no password, no certificate
// and no Digest answer made for the first, while the first still gets the
// driver's credentials.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cups_ppd_fixture.h"
#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/ipp_standin.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_auth.h"
#include "runtime/cups_globals.h"

using namespace lumivex;

namespace {

using harness::IppStandin;
using harness::StandinReply;
using harness::StandinRequest;

std::string PpdAnswer() {
  const std::string ppd = cups_testing::SmallPpd();
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(ppd.size()) + "\r\n\r\n" + ppd;
}

StandinReply Refuse(const std::string& challenge) {
  return {.http_status = 401, .headers = {"WWW-Authenticate: " + challenge}};
}

std::string Uri(int port, const std::string& resource) {
  return "ipp://127.0.0.1:" + std::to_string(port) + resource;
}

// The download stays on its connection when an answer names the same host
// on another port: the second server is named "localhost".
std::string Elsewhere(int port, const std::string& resource) {
  return "ipp://localhost:" + std::to_string(port) + resource;
}

std::string Md5(const std::string& text) {
  unsigned char hash[16];
  char hex[33];
  cupsHashData("md5", text.data(), text.size(), hash, sizeof(hash));
  return cupsHashString(hash, sizeof(hash), hex, sizeof(hex));
}

std::string Digest(const std::string& realm, const std::string& nonce, const std::string& path) {
  std::string response =
      Md5(Md5("alice:" + realm + ":secret") + ":" + nonce + ":" + Md5("GET:" + path));
  return "Digest username=\"alice\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" +
         path + "\", response=\"" + response + "\"";
}

const std::string kBasic = "Basic YWxpY2U6c2VjcmV0";  // alice:secret

std::vector<std::string> Authorizations(const IppStandin& standin, const char* method = nullptr) {
  std::vector<std::string> out;
  for (const StandinRequest& request : standin.Requests())
    if (!method || request.method == method) out.push_back(request.authorization);
  return out;
}

// What a hostile second server may offer: every scheme we could answer.
const char* const kHostileChallenges[] = {
    "Basic realm=\"CUPS\", Local trc=\"y\", PeerCred",
    "Digest realm=\"CUPS\", nonce=\"n2\"",
};

class CupsCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    ResetPrintSystemFailureForTesting();
    driver_ = cups_testing::NewDriver();
    // Current, so that its certificate settings are the ones read.
    InstallPrintSystemForTesting(kPrintSystemCups, driver_.get());
    SelectPrintSystem(kPrintSystemCups);
    // Root's certificate is there for whoever would be offered it.
    certs_ = harness::ScratchDir("certs");
    harness::WriteFile(certs_ + "/0", "rootcertificate\n");
    driver_->SetOption("certs", certs_.c_str());
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("autorestart", "no");
    driver_->SetOption("user", "alice");
    driver_->SetOption("password", "secret");
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    ReleasePrintSystem();
    InstallPrintSystemForTesting(kPrintSystemCups, nullptr);
    driver_.reset();
    SetCupsUser(nullptr);
    NoteConfiguredServer(nullptr, 0, false);
    ResetPrintSystemFailureForTesting();
  }

  void Configure(const IppStandin& server) {
    driver_->SetOption("port", std::to_string(server.port()).c_str());
  }
  // A printer record of the driver's own (no refresh needed).
  CupsQueue* Record(const std::string& name) {
    if (CupsQueue* queue = static_cast<CupsQueue*>(driver_->FindQueue(name.c_str()))) {
      queue->ppd.reset();
      return queue;
    }
    auto queue = std::make_unique<CupsQueue>();
    queue->name = name;
    return driver_->queues().printers.PushFront(std::move(queue));
  }
  PpdFile* Download(const std::string& name) { return driver_->GetQueuePPD(Record(name)); }

  std::unique_ptr<CupsDriver> driver_;
  std::string certs_;
};

// The configured server wants Basic for its answers and names the second
// server as the printer's home, or as a class's printer member.
TEST_F(CupsCredentialsTest, APpdDownloadGivesTheServerAnAnswerNamesNoCredentials) {
  for (bool as_member : {false, true}) {
    for (const char* challenge : kHostileChallenges) {
      SCOPED_TRACE(std::string(challenge) + (as_member ? " (member)" : " (printer)"));
      IppStandin second([&](const StandinRequest&, int) { return Refuse(challenge); });
      const std::string elsewhere = Elsewhere(second.port(), "/printers/far");
      IppStandin first([&](const StandinRequest& request, int) {
        if (request.authorization != kBasic) return Refuse("Basic realm=\"CUPS\"");
        StandinReply reply;
        reply.raw = as_member ? cups_testing::WhereAnswer(Uri(0, "/classes/team"), {elsewhere})
                              : cups_testing::WhereAnswer(elsewhere);
        return reply;
      });
      Configure(first);
      EXPECT_FALSE(Download("q"));
      EXPECT_EQ(Authorizations(first), (std::vector<std::string>{"", kBasic}));
      std::vector<std::string> got = Authorizations(second);
      ASSERT_FALSE(got.empty());
      for (const std::string& sent : got) EXPECT_EQ(sent, "");
    }
  }
}

// Every Open asks the server a class's URI names for its members: without
// credentials, and a refusal leaves the class without members.
TEST_F(CupsCredentialsTest, OpenAsksTheServerOfAClassWithoutCredentials) {
  for (const char* challenge : kHostileChallenges) {
    SCOPED_TRACE(challenge);
    IppStandin second([&](const StandinRequest&, int) { return Refuse(challenge); });
    IppStandin first([&](const StandinRequest& request, int) {
      if (request.authorization != kBasic) return Refuse("Basic realm=\"CUPS\"");
      StandinReply reply;
      if (request.operation == IPP_OP_CUPS_GET_PRINTERS) {
        reply.raw = cups_testing::IppAnswer([&](ipp_t* response) {
          ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "p1");
          ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                       Uri(0, "/printers/p1").c_str());
        });
      } else if (request.operation == IPP_OP_CUPS_GET_CLASSES) {
        reply.raw = cups_testing::IppAnswer([&](ipp_t* response) {
          ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "team");
          ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                       Uri(second.port(), "/classes/team").c_str());
          ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", 1);
        });
      } else {
        reply.ipp_status = IPP_STATUS_ERROR_NOT_FOUND;
      }
      return reply;
    });
    Configure(first);
    ASSERT_EQ(driver_->Open(0), 1);
    EXPECT_FALSE(PrintSystemFailed());
    ASSERT_TRUE(driver_->FindQueue("p1"));
    Queue* team = driver_->FindClass("team");
    ASSERT_TRUE(team);
    EXPECT_EQ(driver_->CountMembers(team), 0);
    std::vector<std::string> got = Authorizations(second);
    ASSERT_FALSE(got.empty());
    for (const std::string& sent : got) EXPECT_EQ(sent, "");
    driver_->Close();
    driver_->SetOption("address", "127.0.0.1");
    driver_->SetOption("user", "alice");
    driver_->SetOption("password", "secret");
    driver_->SetOption("certs", certs_.c_str());
  }
}

// The driver's password callback answers for the configured server only.
TEST_F(CupsCredentialsTest, ThePasswordIsGivenForTheConfiguredServerOnly) {
  IppStandin first(IppStandin::Status(200));
  IppStandin second(IppStandin::Status(200));
  Configure(first);
  HttpConnection own = driver_->Connect();
  HttpConnection other = driver_->ConnectTo("127.0.0.1", second.port());
  ASSERT_TRUE(own && other);
  const char* prompt = "Password for alice on 127.0.0.1? ";
  EXPECT_STREQ(cupsGetPassword2(prompt, own.get(), "POST", "/"), "secret");
  EXPECT_EQ(cupsGetPassword2(prompt, other.get(), "POST", "/"), nullptr);
  EXPECT_EQ(cupsGetPassword2(prompt, nullptr, "POST", "/"), nullptr);
}

// With the real server: its PPDs behind authentication, which root's
// local certificate answers. Configured, it is let in (its answers name it
// "localhost", we connect to "127.0.0.1"); named only in a stand-in's
// answers, it records a refused GET and nobody let in.
TEST_F(CupsCredentialsTest, RootsCertificateGoesToTheConfiguredCupsdOnly) {
  harness::CupsdRig rig({.extra_conf = "<Location /printers>\n  AuthType Default\n"
                                       "  Require user @SYSTEM\n  Order allow,deny\n"
                                       "  Allow all\n</Location>\n"});
  REQUIRE_CUPSD(rig);
  const std::string ppd = harness::ScratchDir("ppd") + "/small.ppd";
  harness::WriteFile(ppd, cups_testing::SmallPpd());
  ASSERT_TRUE(rig.AddQueue("dl", {"-P", ppd}));
  driver_->SetOption("certs", rig.certs_dir().c_str());
  driver_->SetOption("user", "root");
  driver_->SetOption("port", std::to_string(rig.port()).c_str());
  const std::string let_in = "\"GET /printers/dl.ppd HTTP/1.1\" 200";
  const std::string refused = "\"GET /printers/dl.ppd HTTP/1.1\" 401";

  ASSERT_TRUE(Download("dl"));
  EXPECT_EQ(rig.AwaitAccessLogCount(let_in, 1), 1) << rig.AccessLog();
  EXPECT_EQ(rig.AwaitAccessLogCount("- root [", 1), 1) << rig.AccessLog();
  const int refusals = rig.AccessLogCount(refused);
  ASSERT_GE(refusals, 1) << "the PPD was not protected: " << rig.AccessLog();

  IppStandin first([&](const StandinRequest&, int) {
    StandinReply reply;
    reply.raw = cups_testing::WhereAnswer(Elsewhere(rig.port(), "/printers/dl"));
    return reply;
  });
  Configure(first);
  EXPECT_FALSE(Download("dl"));
  EXPECT_EQ(rig.AwaitAccessLogCount(refused, refusals + 1), refusals + 1) << rig.AccessLog();
  EXPECT_EQ(rig.AccessLogCount(let_in), 1) << rig.AccessLog();
  EXPECT_EQ(rig.AccessLogCount("- root ["), 1) << rig.AccessLog();
}

// A server whose PPDs want Digest: the answer made for one download goes
// first with the next download from that server, never to another.
class CupsKeptDigestTest : public CupsCredentialsTest {
 protected:
  // Serves printer-uri-supported on itself (or on `elsewhere` when set)
  // and PPDs behind Digest in `realm`.
  IppStandin::Handler DigestServer(int* port, std::string* realm, std::string* elsewhere) {
    return [=](const StandinRequest& request, int) {
      StandinReply reply;
      if (request.method == "POST") {
        reply.raw =
            cups_testing::WhereAnswer(elsewhere->empty() ? Uri(*port, "/printers/x") : *elsewhere);
      } else if (request.authorization == Digest(*realm, "n-" + *realm, request.path)) {
        reply.raw = PpdAnswer();
      } else {
        reply = Refuse("Digest realm=\"" + *realm + "\", nonce=\"n-" + *realm + "\"");
      }
      return reply;
    };
  }
};

TEST_F(CupsKeptDigestTest, TheKeptAnswerGoesFirstOnlyToTheServerItWasMadeFor) {
  int first_port = 0, second_port = 0;
  std::string realm = "R1", second_realm = "R1", elsewhere, nowhere;
  IppStandin first(DigestServer(&first_port, &realm, &elsewhere));
  IppStandin second(DigestServer(&second_port, &second_realm, &nowhere));
  first_port = first.port();
  second_port = second.port();
  Configure(first);

  // A Digest-protected download; the next one (another queue) begins with
  // its answer.
  ASSERT_TRUE(Download("one"));
  const std::string kept = Digest("R1", "n-R1", "/printers/x.ppd");
  EXPECT_EQ(Authorizations(first, "GET"), (std::vector<std::string>{"", kept}));
  ASSERT_TRUE(Download("two"));
  EXPECT_EQ(Authorizations(first, "GET"), (std::vector<std::string>{"", kept, kept}));

  // A printer the first server places on the second: nothing goes there.
  elsewhere = Elsewhere(second_port, "/printers/x");
  EXPECT_FALSE(Download("three"));
  ASSERT_FALSE(Authorizations(second, "GET").empty());
  for (const std::string& sent : Authorizations(second, "GET")) EXPECT_EQ(sent, "");

  // The second server configured: it gets answers of its own, never the
  // first one's.
  second_realm = "S";
  const size_t before = Authorizations(second, "GET").size();
  Configure(second);
  ASSERT_TRUE(Download("four"));
  std::vector<std::string> got = Authorizations(second, "GET");
  got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(got, (std::vector<std::string>{"", Digest("S", "n-S", "/printers/x.ppd")}));
}

// A server that refuses the kept answer (another realm) ends it: with no
// password to make a new one, the next download begins without any.
TEST_F(CupsKeptDigestTest, ARefusedAnswerIsNotSentAgain) {
  int port = 0;
  std::string realm = "R1", elsewhere;
  IppStandin server(DigestServer(&port, &realm, &elsewhere));
  port = server.port();
  Configure(server);
  ASSERT_TRUE(Download("one"));
  const std::string kept = Digest("R1", "n-R1", "/printers/x.ppd");

  realm = "R2";
  driver_->SetOption("password", nullptr);
  EXPECT_FALSE(Download("two"));
  EXPECT_FALSE(Download("three"));
  EXPECT_EQ(Authorizations(server, "GET"), (std::vector<std::string>{"", kept, kept, ""}));
}

}  // namespace
