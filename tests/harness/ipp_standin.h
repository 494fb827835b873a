// A stand-in HTTP/IPP server (a fake, for what the real cupsd cannot show:
// Digest challenges, which cupsd 2.4 does not offer, Negotiate-only servers,
// statuses cupsd never sends, and servers that hold a client, over TLS too). It listens on a free
// 127.0.0.1 port (and optionally a local socket) in a thread of the test process, answers each
// request as the test's handler says and records every request with its
// Authorization field.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harness {

class StandinConnection;

struct StandinRequest {
  std::string method;
  std::string path;
  std::string authorization;  // the Authorization field, "" when none was sent
  std::string body;           // the whole body (IPP request and any data after it)
  int operation = -1;         // the IPP operation id, -1 when the body holds none
  bool tls = false;           // came over TLS
};

struct StandinReply {
  int http_status = 200;
  std::vector<std::string> headers;  // extra lines, e.g. "WWW-Authenticate: Basic realm=\"x\""
  int ipp_status = 0;                // for 200: the IPP status of a minimal response
  std::string raw;                   // when set, sent verbatim instead of all the above
  bool close = false;                // close the connection after the reply
  bool silent = false;               // no reply at all: the connection stays open, mute
  // A server that holds the client: the reply one byte at a time, each after
  // trickle_ms milliseconds; or, with flood, the reply followed by 64 MB of
  // "*" (or less, when the client goes away first).
  int trickle_ms = 0;
  bool flood = false;
  // Over TLS: the reply as one record, of which only the first half goes
  // out; then silence, the record never completed.
  bool cut_record = false;
  // After this reply (a 101 Switching Protocols to an upgrade request), a
  // TLS handshake with a certificate made for the test, then the same
  // request is handed to the handler again, marked tls, and the
  // conversation goes on over TLS. Not with flood.
  bool start_tls = false;
};

class IppStandin {
 public:
  // handler(request, index) with index counting the requests from 0.
  using Handler = std::function<StandinReply(const StandinRequest&, int)>;

  explicit IppStandin(Handler handler, std::string socket_path = "");
  ~IppStandin();
  IppStandin(const IppStandin&) = delete;
  IppStandin& operator=(const IppStandin&) = delete;

  int port() const { return port_; }
  std::vector<StandinRequest> Requests() const;
  // From now on a request without an Authorization field is answered as
  // soon as its header is in, and the connection closed with its body unread,
  // as cupsd may do with a request it refuses.
  void AnswerUnauthorizedBeforeBody() { answer_before_body_ = true; }

  // Ready-made handlers.
  // Every request is refused with 401 and this WWW-Authenticate field.
  static Handler AlwaysChallenge(const std::string& www_authenticate);
  // 401 with the challenge until a request carries exactly `accepted` as its
  // Authorization, which gets a successful IPP response.
  static Handler ChallengeUntil(const std::string& www_authenticate, const std::string& accepted);
  // Every request gets this HTTP status (and, for 200, this IPP status).
  static Handler Status(int http_status, int ipp_status = 0);
  // The answer of a server that switches an upgrade request to TLS.
  static std::string SwitchingToTls();

 private:
  void Serve();
  void Converse(int fd);
  // The slow or endless replies; false once the client or the test is gone.
  bool Trickle(StandinConnection& connection, const std::string& out, int interval_ms);
  bool Flood(int fd);

  Handler handler_;
  std::atomic<bool> answer_before_body_{false};
  int listen_fd_ = -1;
  int unix_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::string socket_path_;
  mutable std::mutex mutex_;
  std::vector<StandinRequest> requests_;
  std::thread thread_;
};

}  // namespace harness
