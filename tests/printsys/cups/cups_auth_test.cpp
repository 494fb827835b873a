// Answers to 401: local certificate and peer credentials for a server on
// this machine, Digest and Basic with the password callback otherwise, never
// a password for Negotiate, and always a bounded number of tries.
#include "printsys/cups/cups_auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "harness/cupsd_rig.h"
#include "harness/german_locale.h"
#include "harness/ipp_standin.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_auth_challenge.h"
#include "printsys/cups/cups_auth_fixture.h"
#include "runtime/cups_catalogue.h"

namespace lumivex {
namespace {

using harness::IppStandin;

constexpr int kMostSends = 5;  // the first try and four answers

std::string Md5(const std::string& text) {
  unsigned char hash[16];
  char hex[33];
  cupsHashData("md5", text.data(), text.size(), hash, sizeof(hash));
  return cupsHashString(hash, sizeof(hash), hex, sizeof(hex));
}

std::string Base64(const std::string& text) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) value |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) value |= static_cast<unsigned char>(text[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < text.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

std::vector<std::string> Authorizations(const IppStandin& standin) {
  std::vector<std::string> out;
  for (const auto& request : standin.Requests()) out.push_back(request.authorization);
  return out;
}

TEST(ChallengeOffers, FindsSchemesNotParameters) {
  struct Row {
    const char* field;
    const char* scheme;
    bool offered;
  };
  const Row rows[] = {
      {"Basic realm=\"CUPS\", Local trc=\"y\"", "Local", true},
      {"Basic realm=\"CUPS\", PeerCred, Local trc=\"y\"", "peercred", true},
      {"Basic realm=\"CUPS\"", "Local", false},
      {"Basic realm=\"Local\"", "Local", false},
      {"Basic Local=\"y\"", "Local", false},
      {"Digest realm=\"a, Local b\", nonce=\"n\"", "Local", false},
      {"", "Local", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ChallengeOffers(row.field, row.scheme), row.offered) << row.field;
}

TEST(ChallengeParameter, ReadsTheNamedSchemesParameters) {
  struct Row {
    const char* field;
    const char* scheme;
    const char* name;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"Digest realm=\"R\", nonce=\"N\"", "Digest", "nonce", "N"},
      {"digest REALM=R,nonce=N", "Digest", "realm", "R"},
      {"Basic realm=\"CUPS\", Local trc=\"y\"", "Local", "trc", "y"},
      {"Basic realm=\"CUPS\", Local trc=\"y\"", "Basic", "trc", std::nullopt},
      {"Basic realm=\"b\", Digest realm=\"d\", nonce=\"n\"", "Digest", "realm", "d"},
      {"Digest realm=\"a\\\"b\\\\c\", nonce=\"x\"", "Digest", "realm", "a\"b\\c"},
      {"Digest realm=\"a, nonce=b\", nonce=\"real\"", "Digest", "nonce", "real"},
      {"Digest realm=\"unterminated", "Digest", "realm", "unterminated"},
      {"Digest nonce=", "Digest", "nonce", ""},
      {"Negotiate abc==", "Digest", "nonce", std::nullopt},
      {"", "Digest", "nonce", std::nullopt},
      {"==,,\"\" Digest ,, nonce = \"n\"", "Digest", "nonce", "n"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ChallengeParameter(row.field, row.scheme, row.name), row.expected) << row.field;
}

TEST_F(CupsAuthTest, DigestAnswerCarriesTheUri) {
  REQUIRE_SANDBOX();
  password = "secret";
  std::string ha1 = Md5("alice:Stand in:secret");
  std::string ha2 = Md5("POST:/admin/");
  std::string expected =
      "Digest username=\"alice\", realm=\"Stand in\", nonce=\"n0nce\", "
      "uri=\"/admin/\", response=\"" +
      Md5(ha1 + ":n0nce:" + ha2) + "\"";
  IppStandin standin(
      IppStandin::ChallengeUntil("Digest realm=\"Stand in\", nonce=\"n0nce\"", expected));
  IppRequest response = Send("127.0.0.1", standin.port(), "/admin/");
  ASSERT_TRUE(response);
  EXPECT_EQ(Authorizations(standin), (std::vector<std::string>{"", expected}));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Password for alice on 127.0.0.1? ");
}

// Long names and passwords go whole: nothing is cut at 255 or 1023 bytes.
TEST_F(CupsAuthTest, LongCredentialsAreSentWhole) {
  REQUIRE_SANDBOX();
  std::string user(300, 'u');
  password = std::string(5000, 'p') + "!";
  SetCupsUser(user.c_str());
  std::string basic = "Basic " + Base64(user + ":" + password);
  {
    IppStandin standin(IppStandin::ChallengeUntil("Basic realm=\"x\"", basic));
    EXPECT_TRUE(Send("127.0.0.1", standin.port(), "/admin/"));
    EXPECT_EQ(standin.Requests().size(), 2u);
  }
  std::string nonce(2000, 'n');
  std::string ha1 = Md5(user + ":R:" + password);
  std::string digest = "Digest username=\"" + user + "\", realm=\"R\", nonce=\"" + nonce +
                       "\", uri=\"/\", response=\"" + Md5(ha1 + ":" + nonce + ":" + Md5("POST:/")) +
                       "\"";
  IppStandin standin(
      IppStandin::ChallengeUntil("Digest realm=\"R\", nonce=\"" + nonce + "\"", digest));
  EXPECT_TRUE(Send("127.0.0.1", standin.port(), "/"));
  EXPECT_EQ(Authorizations(standin).back(), digest);
}

// A server that keeps refusing ends the request as not authorized after a
// bounded number of sends, whatever it offers.
TEST_F(CupsAuthTest, RefusalsEndAsNotAuthorizedAfterBoundedTries) {
  REQUIRE_SANDBOX();
  struct Row {
    const char* challenge;
    size_t sends;
    size_t prompts;
  };
  const Row rows[] = {
      // The password is asked for at every second 401 with Basic...
      {"Basic realm=\"x\"", kMostSends, 2},
      // ... and again after three Digest answers.
      {"Digest realm=\"x\", nonce=\"y\"", kMostSends, 2},
      // Nothing answers Negotiate: the identical request is not sent again.
      {"Negotiate", 1, 0},
      {"Negotiate, Basic realm=\"x\"", 1, 0},
      // A realm that could break our header line is not echoed.
      {"Digest realm=\"a\x01z\", nonce=\"y\"", 1, 1},
  };
  password = "wrong";
  for (const Row& row : rows) {
    prompts.clear();
    IppStandin standin(IppStandin::AlwaysChallenge(row.challenge));
    EXPECT_FALSE(Send("127.0.0.1", standin.port(), "/admin/")) << row.challenge;
    EXPECT_EQ(LastError(), IPP_STATUS_ERROR_NOT_AUTHORIZED) << row.challenge;
    EXPECT_EQ(standin.Requests().size(), row.sends) << row.challenge;
    EXPECT_EQ(prompts.size(), row.prompts) << row.challenge;
    if (std::string(row.challenge).starts_with("Negotiate")) {
      for (const std::string& sent : Authorizations(standin)) EXPECT_EQ(sent, "");
    }
  }
  // No password at all: given up at the first refusal.
  password.clear();
  prompts.clear();
  IppStandin standin(IppStandin::AlwaysChallenge("Basic realm=\"x\""));
  EXPECT_FALSE(Send("127.0.0.1", standin.port(), "/admin/"));
  EXPECT_EQ(LastError(), IPP_STATUS_ERROR_NOT_AUTHORIZED);
  EXPECT_EQ(standin.Requests().size(), 1u);
  EXPECT_EQ(prompts.size(), 1u);
}

// The certificate directory comes from the CUPS driver's settings: `certs`,
// else "<cupsconf>/certs"; the process's own file first, then "0".
TEST_F(CupsAuthTest, LocalCertificateComesFromTheDriversDirectory) {
  REQUIRE_SANDBOX();
  std::string certs = harness::ScratchDir("certs");
  std::string conf = harness::ScratchDir("conf");
  mkdir((conf + "/certs").c_str(), 0755);
  std::string mine = "0123456789abcdef0123456789ABCDEF";
  harness::WriteFile(certs + "/" + std::to_string(getpid()), mine + "tail beyond 32\nsecond\n");
  harness::WriteFile(conf + "/certs/0", "rootcert\n");
  struct Row {
    std::map<std::string, std::string> options;
    std::string sent;
  };
  const Row rows[] = {
      {{{"certs", certs}, {"cupsconf", conf}}, "Local " + mine},
      {{{"cupsconf", conf}}, "Local rootcert"},
  };
  for (const Row& row : rows) {
    UseCupsDriver(row.options);
    EXPECT_EQ(LocalCertificateDir(), row.options.count("certs") ? certs : conf + "/certs");
    IppStandin standin(
        IppStandin::ChallengeUntil("Basic realm=\"CUPS\", Local trc=\"y\"", row.sent));
    EXPECT_TRUE(Send("127.0.0.1", standin.port(), "/admin/"));
    EXPECT_EQ(Authorizations(standin), (std::vector<std::string>{"", row.sent}));
    EXPECT_TRUE(prompts.empty());
  }
  // Any other driver: the client library's state directory.
  ReleasePrintSystem();
  EXPECT_EQ(LocalCertificateDir(), empty_dir_ + "/certs");
}

// A FIFO in place of the process's certificate is skipped without blocking;
// a refused certificate is tried three times, then the password is asked for.
TEST_F(CupsAuthTest, StaleOrStrangeCertificatesEndBounded) {
  REQUIRE_SANDBOX();
  std::string certs = harness::ScratchDir("certs");
  ASSERT_EQ(mkfifo((certs + "/" + std::to_string(getpid())).c_str(), 0600), 0);
  harness::WriteFile(certs + "/0", "stale\r\n");
  UseCupsDriver({{"certs", certs}});
  IppStandin standin(IppStandin::AlwaysChallenge("Basic realm=\"CUPS\", Local trc=\"y\""));
  EXPECT_FALSE(Send("127.0.0.1", standin.port(), "/admin/"));
  EXPECT_EQ(LastError(), IPP_STATUS_ERROR_NOT_AUTHORIZED);
  EXPECT_EQ(Authorizations(standin),
            (std::vector<std::string>{"", "Local stale", "Local stale", "Local stale"}));
  EXPECT_EQ(prompts.size(), 1u);
}

// Over a local socket without a certificate: the peer credentials, unless
// running as a CGI program.
TEST_F(CupsAuthTest, PeerCredentialsOverTheLocalSocket) {
  REQUIRE_SANDBOX();
  std::string socket = harness::ScratchDir("sock") + "/s";
  SetCupsUser("root");
  IppStandin standin(IppStandin::ChallengeUntil("Basic realm=\"CUPS\", PeerCred", "PeerCred root"),
                     socket);
  EXPECT_TRUE(Send(socket, 0, "/admin/"));
  EXPECT_EQ(Authorizations(standin), (std::vector<std::string>{"", "PeerCred root"}));

  setenv("GATEWAY_INTERFACE", "CGI/1.1", 1);
  EXPECT_FALSE(Send(socket, 0, "/admin/"));
  EXPECT_EQ(standin.Requests().size(), 3u);
  EXPECT_EQ(standin.Requests().back().authorization, "");
  // A user that is not this process's gets no peer credentials either.
  unsetenv("GATEWAY_INTERFACE");
  SetCupsUser("nobody");
  EXPECT_FALSE(Send(socket, 0, "/admin/"));
  EXPECT_EQ(standin.Requests().back().authorization, "");
}

TEST_F(CupsAuthTest, RootIsLetInByTheRealServersCertificateAndPeerCredentials) {
  harness::CupsdRig rig({.admin_auth = true});
  REQUIRE_CUPSD(rig);
  SetCupsUser("root");
  UseCupsDriver({{"certs", rig.certs_dir()}});
  IppRequest response = Send("127.0.0.1", rig.port(), "/admin/");
  ASSERT_TRUE(response) << ippErrorString(LastError());
  EXPECT_EQ(rig.AwaitAccessLogCount("\"POST /admin/ HTTP/1.1\" 401", 1), 1) << rig.AccessLog();
  EXPECT_EQ(rig.AwaitAccessLogCount("- root [", 1), 1) << rig.AccessLog();

  // Without a certificate, over the local socket.
  UseCupsDriver({{"certs", empty_dir_}});
  response = Send(rig.socket_path(), 0, "/admin/");
  ASSERT_TRUE(response) << ippErrorString(LastError()) << ": "
                        << GetCupsGlobals().last_status_message;
  EXPECT_EQ(rig.AwaitAccessLogCount("- root [", 2), 2) << rig.AccessLog();
  EXPECT_TRUE(prompts.empty());

  // Without either, over TCP: there is no password to give.
  EXPECT_FALSE(Send("127.0.0.1", rig.port(), "/admin/"));
  EXPECT_EQ(LastError(), IPP_STATUS_ERROR_NOT_AUTHORIZED);
  EXPECT_EQ(prompts.size(), 1u);
}

// A real local user (made in the sandbox's /etc) with Basic through PAM; a
// wrong password ends after a bounded number of tries.
TEST_F(CupsAuthTest, BasicWithARealLocalUser) {
  harness::CupsdRig rig({.admin_auth = true});
  REQUIRE_CUPSD(rig);
  auto added = harness::Run({.argv = {"useradd", "-M", "-N", "-G", "lpadmin", "printadm"}});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  auto set = harness::Run({.argv = {"chpasswd"}, .stdin_data = "printadm:Pr1nt-Adm\n"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  SetCupsUser("printadm");

  password = "Pr1nt-Adm";
  ASSERT_TRUE(Send("127.0.0.1", rig.port(), "/admin/")) << ippErrorString(LastError());
  EXPECT_EQ(rig.AwaitAccessLogCount("- printadm [", 1), 1) << rig.AccessLog();
  EXPECT_EQ(prompts.size(), 1u);

  password = "wrong";
  prompts.clear();
  int refused_before = rig.AccessLogCount("\"POST /admin/ HTTP/1.1\" 401");
  EXPECT_FALSE(Send("127.0.0.1", rig.port(), "/admin/"));
  EXPECT_EQ(LastError(), IPP_STATUS_ERROR_NOT_AUTHORIZED);
  EXPECT_EQ(rig.AwaitAccessLogCount("\"POST /admin/ HTTP/1.1\" 401", refused_before + kMostSends) -
                refused_before,
            kMostSends)
      << rig.AccessLog();
  EXPECT_EQ(prompts.size(), 2u);
}

}  // namespace
}  // namespace lumivex

namespace lumivex {
namespace {

// The configured server is an address and a port (and TLS when the encrypt
// setting asks for it), not a name an answer can repeat.
TEST_F(CupsAuthTest, TheConfiguredServerIsItsAddressAndPort) {
  REQUIRE_SANDBOX();
  std::string socket = harness::ScratchDir("sock") + "/s";
  IppStandin ours(IppStandin::Status(200), socket);
  IppStandin other(IppStandin::Status(200));
  struct Row {
    std::string configured;
    int port;
    bool encrypt;
    std::string host;  // connected to, on port
    int connect_port;
    bool same;
  };
  const Row rows[] = {
      {"127.0.0.1", ours.port(), false, "127.0.0.1", ours.port(), true},
      {"localhost", ours.port(), false, "127.0.0.1", ours.port(), true},
      {"127.0.0.1", ours.port(), false, "localhost", ours.port(), true},
      {"127.0.0.1", ours.port(), false, "127.0.0.1", other.port(), false},
      {"127.0.0.1", ours.port(), true, "127.0.0.1", ours.port(), false},
      {"", ours.port(), false, "127.0.0.1", ours.port(), false},
      {socket, 0, false, socket, 0, true},
      {socket, 0, false, "127.0.0.1", ours.port(), false},
      {"127.0.0.1", ours.port(), false, socket, 0, false},
  };
  for (const Row& row : rows) {
    NoteConfiguredServer(row.configured.c_str(), row.port, row.encrypt);
    HttpConnection http = Connect(row.host, row.connect_port);
    ASSERT_TRUE(http) << row.host;
    EXPECT_EQ(IsConfiguredServer(http.get()), row.same)
        << row.configured << ":" << row.port << (row.encrypt ? " encrypted" : "") << " / "
        << row.host << ":" << row.connect_port;
  }
  EXPECT_FALSE(IsConfiguredServer(nullptr));
}

// Root's certificate and the peer credentials go only where the challenge
// asks for them: a server that offers Basic alone gets a password or
// nothing.
TEST_F(CupsAuthTest, LocalCredentialsOnlyWhenTheChallengeOffersThem) {
  REQUIRE_SANDBOX();
  std::string certs = harness::ScratchDir("certs");
  harness::WriteFile(certs + "/0", "rootcert\n");
  UseCupsDriver({{"certs", certs}});
  std::string socket = harness::ScratchDir("sock") + "/s";
  SetCupsUser("root");
  struct Row {
    const char* challenge;
    bool over_socket;
    std::string sent;  // after the first refusal; "" for nothing
  };
  const Row rows[] = {
      {"Basic realm=\"CUPS\"", false, ""},
      {"Basic realm=\"CUPS\", Local trc=\"y\"", false, "Local rootcert"},
      {"Basic realm=\"Local\", PeerCred", false, ""},
      {"Basic realm=\"CUPS\"", true, ""},
      {"Basic realm=\"CUPS\", PeerCred", true, "PeerCred root"},
      {"Basic realm=\"CUPS\", PeerCred, Local trc=\"y\"", true, "Local rootcert"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.challenge) + (row.over_socket ? " (socket)" : ""));
    IppStandin standin(row.sent.empty() ? IppStandin::AlwaysChallenge(row.challenge)
                                        : IppStandin::ChallengeUntil(row.challenge, row.sent),
                       socket);
    IppRequest response =
        row.over_socket ? Send(socket, 0, "/admin/") : Send("127.0.0.1", standin.port(), "/admin/");
    EXPECT_EQ(response != nullptr, !row.sent.empty());
    std::vector<std::string> expected = {""};
    if (!row.sent.empty()) expected.push_back(row.sent);
    EXPECT_EQ(Authorizations(standin), expected);
  }
}

// Another server gets nothing, whatever it offers: no password is asked
// for, no certificate read.
TEST_F(CupsAuthTest, AnotherServerGetsNoCredentials) {
  REQUIRE_SANDBOX();
  std::string certs = harness::ScratchDir("certs");
  harness::WriteFile(certs + "/0", "rootcert\n");
  UseCupsDriver({{"certs", certs}});
  password = "secret";
  IppStandin ours(IppStandin::Status(200));
  for (const char* challenge :
       {"Basic realm=\"CUPS\", Local trc=\"y\"", "Digest realm=\"x\", nonce=\"y\""}) {
    SCOPED_TRACE(challenge);
    IppStandin other(IppStandin::AlwaysChallenge(challenge));
    NoteConfiguredServer("127.0.0.1", ours.port(), false);
    HttpConnection http = Connect("127.0.0.1", other.port());
    ASSERT_TRUE(http);
    EXPECT_FALSE(CupsSendRequest(http.get(), NewRequest(IPP_OP_CUPS_GET_DEFAULT), "/admin/", -1));
    EXPECT_EQ(LastError(), IPP_STATUS_ERROR_NOT_AUTHORIZED);
    EXPECT_EQ(Authorizations(other), (std::vector<std::string>{""}));
    EXPECT_TRUE(prompts.empty());
  }
}

// The prompt is the client library's message, from its catalogue file under
// the locale directory of its state record for its default language (here
// de_DE, so "de"), else from the "C" one. A translation that does not take
// exactly the two texts is not used as a format. Each row runs in a child:
// the language and the catalogue are held from the first lookup on.
TEST_F(CupsAuthTest, ThePromptComesFromTheClientLibrarysCatalogue) {
  REQUIRE_SANDBOX();
  if (auto why = harness::UseGermanLocale()) GTEST_SKIP() << *why;
  unsetenv("LANGUAGE");
  struct Row {
    const char* file;
    std::string translation;
    std::string prompt;
  };
  const std::string english = "Password for alice on 127.0.0.1? ";
  const Row rows[] = {
      {"de/cups_de.po", "Passwort f\\303\\274r %s auf %s? ",
       "Passwort f\u00fcr alice auf 127.0.0.1? "},
      {"C/cups_C.po", "Password (C) for %s on %s? ", "Password (C) for alice on 127.0.0.1? "},
      {"de/cups_de.po", "100%% %s auf %s", "100% alice auf 127.0.0.1"},
      {"de/cups_de.po", "%s %s %s %n", english},
      {"de/cups_de.po", "%s auf %s%n", english},
      {"de/cups_de.po", "%d %s", english},
      {"de/cups_de.po", "%s", english},
      {"de/cups_de.po", "100%% %s", english},
      {"de/cups_de.po", "%1$s %2$s", english},
      {"de/cups_de.po", "%s auf %s %", english},
  };
  password = "secret";
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.translation);
    std::string install = harness::ScratchDir(("install" + std::to_string(round++)).c_str());
    std::string catalogue = install + "/locale/" + row.file;
    std::filesystem::create_directories(std::filesystem::path(catalogue).parent_path());
    harness::WriteFile(catalogue,
                       "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                       "msgid \"Password for %s on %s? \"\nmsgstr \"" +
                           row.translation + "\"\n");
    IppStandin standin(IppStandin::ChallengeUntil("Basic realm=\"x\"", "Basic YWxpY2U6c2VjcmV0"));
    const std::string asked = install + "/prompts";
    int status = harness::RunInChild([&] {
      ForgetCupsCatalogueForTesting();
      GetCupsGlobals().localedir = install + "/locale";
      if (!Send("127.0.0.1", standin.port(), "/")) return 1;
      std::string all;
      for (const std::string& prompt : prompts) all += prompt + "\n";
      harness::WriteFile(asked, all);
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(harness::ReadFile(asked), row.prompt + "\n");
  }
  harness::LeaveGermanLocale();
}

}  // namespace
}  // namespace lumivex
