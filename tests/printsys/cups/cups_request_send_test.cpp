// Our own request loop: what it sends, what it makes of each answer, and
// that a request with a body carries the body every time it is sent.
#include "printsys/cups/cups_request_send.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "harness/cupsd_rig.h"
#include "harness/ipp_standin.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_auth_fixture.h"

namespace lumivex {
namespace {

using harness::IppStandin;
using harness::StandinReply;
using harness::StandinRequest;

using CupsRequestSendTest = CupsAuthTest;

TEST_F(CupsRequestSendTest, AnswersFromTheRealServerComeBackWithTheirStatus) {
  harness::CupsdRig rig;
  REQUIRE_CUPSD(rig);
  // An empty server has no default: a response all the same.
  IppRequest response = Send("127.0.0.1", rig.port(), "/");
  ASSERT_TRUE(response);
  EXPECT_EQ(ippGetStatusCode(response.get()), IPP_STATUS_ERROR_NOT_FOUND);
  EXPECT_EQ(LastError(), IPP_STATUS_ERROR_NOT_FOUND);

  ASSERT_TRUE(rig.AddQueue("q1"));
  response = Send("127.0.0.1", rig.port(), "/");
  ASSERT_TRUE(response);
  EXPECT_EQ(ippGetStatusCode(response.get()), IPP_STATUS_ERROR_NOT_FOUND);
  HttpConnection http = Connect("127.0.0.1", rig.port());
  ASSERT_TRUE(http);
  response = CupsSendRequest(http.get(), NewRequest(IPP_OP_CUPS_GET_PRINTERS), "/");
  ASSERT_TRUE(response);
  EXPECT_EQ(ippGetStatusCode(response.get()), IPP_STATUS_OK);
  ipp_attribute_t* name = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
  ASSERT_TRUE(name);
  EXPECT_STREQ(ippGetString(name, 0, nullptr), "q1");
  // The same connection carries a second request.
  response = CupsSendRequest(http.get(), NewRequest(IPP_OP_CUPS_GET_CLASSES), "/");
  ASSERT_TRUE(response);
  EXPECT_EQ(LastError(), ippGetStatusCode(response.get()));
  EXPECT_EQ(rig.AwaitAccessLogCount("CUPS-Get-Printers successful-ok", 1), 1) << rig.AccessLog();
}

TEST_F(CupsRequestSendTest, PrintsAFileBodyToTheRealServer) {
  harness::CupsdRig rig;
  REQUIRE_CUPSD(rig);
  ASSERT_TRUE(rig.AddQueue("q1"));
  std::string path = harness::ScratchDir() + "/job";
  std::string data(100000, 'x');
  data += std::string("\0end\n", 5);
  harness::WriteFile(path, data);
  Fd fd(open(path.c_str(), O_RDONLY));
  HttpConnection http = Connect("127.0.0.1", rig.port());
  ASSERT_TRUE(http);
  IppRequest request = NewRequest(IPP_OP_PRINT_JOB);
  std::string uri = "ipp://localhost:" + std::to_string(rig.port()) + "/printers/q1";
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               "application/vnd.cups-raw");
  IppRequest response = CupsSendRequest(http.get(), std::move(request), "/printers/q1", fd.get());
  ASSERT_TRUE(response);
  EXPECT_EQ(ippGetStatusCode(response.get()), IPP_STATUS_OK) << cupsLastErrorString();
  ASSERT_TRUE(rig.WaitJobsDone());
  EXPECT_EQ(rig.Captured(), data);
}

// A server that refuses as soon as it has the header closes the connection
// with the body unread: writing the rest then fails (over a local socket at
// once), yet the refusal has come and is answered like any other.
TEST_F(CupsRequestSendTest, ARefusalBeforeTheBodyIsAnsweredNotTakenForABrokenConnection) {
  REQUIRE_SANDBOX();
  SetCupsUser("root");
  std::string dir = harness::ScratchDir("early");
  harness::WriteFile(dir + "/body", std::string(1 << 20, 'x'));
  Fd body(open((dir + "/body").c_str(), O_RDONLY));
  IppStandin standin(IppStandin::ChallengeUntil("Basic realm=\"CUPS\", PeerCred", "PeerCred root"),
                     dir + "/s");
  standin.AnswerUnauthorizedBeforeBody();
  IppRequest response = Send(dir + "/s", 0, "/admin/", body.get());
  ASSERT_TRUE(response) << ippErrorString(LastError()) << ": "
                        << GetCupsGlobals().last_status_message;
  auto requests = standin.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].authorization, "PeerCred root");
  EXPECT_EQ(requests[1].body.size(),
            ippLength(NewRequest(IPP_OP_CUPS_GET_DEFAULT).get()) + (1u << 20));
}

// The body goes again with the request that answers the challenge, from
// where it started, whether it is a file or a pipe (which is spooled).
TEST_F(CupsRequestSendTest, SendsTheBodyAgainAfterAChallenge) {
  REQUIRE_SANDBOX();
  password = "pw";
  std::string path = harness::ScratchDir() + "/body";
  harness::WriteFile(path, "skipped|the body");
  Fd file(open(path.c_str(), O_RDONLY));
  ASSERT_EQ(lseek(file.get(), 8, SEEK_SET), 8);
  auto pipe = PipePair::Open();
  ASSERT_TRUE(pipe);
  ASSERT_EQ(write(pipe->write_end.get(), "the body", 8), 8);
  pipe->write_end.reset();
  for (int fd : {file.get(), pipe->read_end.get()}) {
    IppStandin standin(IppStandin::ChallengeUntil("Basic realm=\"x\"", "Basic YWxpY2U6cHc="));
    IppRequest response = Send("127.0.0.1", standin.port(), "/admin/", fd);
    ASSERT_TRUE(response);
    auto requests = standin.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const StandinRequest& request : requests) {
      EXPECT_EQ(request.operation, IPP_OP_CUPS_GET_DEFAULT);
      ASSERT_GT(request.body.size(), 8u);
      EXPECT_EQ(request.body.substr(request.body.size() - 8), "the body");
    }
  }
}

// Statuses cupsd never sends: each ends without a response and a status
// that says why; a reply that is no HTTP at all does too.
TEST_F(CupsRequestSendTest, AnswersOtherThanOkEndWithoutResponse) {
  REQUIRE_SANDBOX();
  struct Row {
    StandinReply reply;
    ipp_status_t expected;
  };
  const Row rows[] = {
      {{.http_status = 403}, IPP_STATUS_ERROR_FORBIDDEN},
      {{.http_status = 404}, IPP_STATUS_ERROR_NOT_FOUND},
      {{.http_status = 400}, IPP_STATUS_ERROR_BAD_REQUEST},
      {{.http_status = 500}, IPP_STATUS_ERROR_INTERNAL},
      {{.http_status = 503}, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE},
      {{.http_status = 401}, IPP_STATUS_ERROR_NOT_AUTHORIZED},  // no challenge, no password
      {{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nJUNK"}, IPP_STATUS_ERROR_INTERNAL},
      {{.raw = "garbage\r\n\r\n", .close = true}, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE},
      {{.raw = " ", .close = true}, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE},
  };
  for (const Row& row : rows) {
    IppStandin standin([&](const StandinRequest&, int) { return row.reply; });
    SetCupsError(IPP_STATUS_OK, "");
    IppRequest response = Send("127.0.0.1", standin.port(), "/");
    EXPECT_FALSE(response) << row.reply.http_status << " " << row.reply.raw;
    EXPECT_EQ(LastError(), row.expected) << row.reply.http_status << " " << row.reply.raw;
  }
  // A response whatever its IPP status.
  IppStandin standin(IppStandin::Status(200, 0x0507));
  IppRequest response = Send("127.0.0.1", standin.port(), "/");
  ASSERT_TRUE(response);
  EXPECT_EQ(ippGetStatusCode(response.get()), 0x0507);
  EXPECT_EQ(LastError(), 0x0507);
}

// A server that takes the request and never answers does not hold the
// caller past the connection's time-out (libcups' default is a minute).
TEST_F(CupsRequestSendTest, AMuteServerEndsTheRequest) {
  REQUIRE_SANDBOX();
  IppStandin standin([](const StandinRequest&, int) { return StandinReply{.silent = true}; });
  HttpConnection http = Connect("127.0.0.1", standin.port());
  ASSERT_TRUE(http);
  httpSetTimeout(http.get(), 0.5, nullptr, nullptr);
  EXPECT_FALSE(CupsSendRequest(http.get(), NewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  EXPECT_EQ(LastError(), IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  EXPECT_EQ(standin.Requests().size(), 1u);
}

TEST_F(CupsRequestSendTest, RefusesMissingArguments) {
  EXPECT_FALSE(CupsSendRequest(nullptr, NewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  EXPECT_EQ(LastError(), IPP_STATUS_ERROR_INTERNAL);
}

}  // namespace
}  // namespace lumivex
