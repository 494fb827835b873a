#include "harness/ipp_standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <stdexcept>

namespace harness {

namespace {

constexpr int kPollMs = 100;
constexpr size_t kMaxRequest = 64 << 20;
// A flood stops here all the same, so a client that keeps reading is not fed
// forever.
constexpr size_t kMaxFlood = 64 << 20;

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 426:
      return "Upgrade Required";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Other";
  }
}

void AppendString(std::string& out, int tag, const std::string& name, const std::string& value) {
  out.push_back(static_cast<char>(tag));
  out.push_back(static_cast<char>(name.size() >> 8));
  out.push_back(static_cast<char>(name.size() & 0xff));
  out += name;
  out.push_back(static_cast<char>(value.size() >> 8));
  out.push_back(static_cast<char>(value.size() & 0xff));
  out += value;
}

// IPP 1.1: version, status, the request's id, the two required attributes.
std::string IppResponse(int status, const std::string& request_body) {
  std::string out = {1, 1, static_cast<char>(status >> 8), static_cast<char>(status & 0xff)};
  out += request_body.size() >= 8 ? request_body.substr(4, 4) : std::string("\0\0\0\1", 4);
  out.push_back(0x01);
  AppendString(out, 0x47, "attributes-charset", "utf-8");
  AppendString(out, 0x48, "attributes-natural-language", "en");
  out.push_back(0x03);
  return out;
}

// A self-signed certificate, made once: the client keeps a server's
// certificate on first use and checks nothing more.
gnutls_certificate_credentials_t TestCredentials() {
  static gnutls_certificate_credentials_t credentials = [] {
    gnutls_global_init();
    gnutls_x509_privkey_t key;
    gnutls_x509_crt_t certificate;
    gnutls_certificate_credentials_t made;
    const unsigned char serial[] = {1};
    const time_t now = time(nullptr);
    if (gnutls_x509_privkey_init(&key) < 0 ||
        gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA,
                                     GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0) < 0 ||
        gnutls_x509_crt_init(&certificate) < 0 || gnutls_x509_crt_set_version(certificate, 3) < 0 ||
        gnutls_x509_crt_set_serial(certificate, serial, sizeof serial) < 0 ||
        gnutls_x509_crt_set_activation_time(certificate, now - 3600) < 0 ||
        gnutls_x509_crt_set_expiration_time(certificate, now + 86400) < 0 ||
        gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0, "127.0.0.1", 9) <
            0 ||
        gnutls_x509_crt_set_key(certificate, key) < 0 ||
        gnutls_x509_crt_sign2(certificate, certificate, key, GNUTLS_DIG_SHA256, 0) < 0 ||
        gnutls_certificate_allocate_credentials(&made) < 0 ||
        gnutls_certificate_set_x509_key(made, &certificate, 1, key) < 0)
      throw std::runtime_error("stand-in: cannot make a certificate");
    gnutls_x509_crt_deinit(certificate);
    gnutls_x509_privkey_deinit(key);
    return made;
  }();
  return credentials;
}

}  // namespace

// A buffered reader of one connection, plain or TLS; false once the peer is
// gone.
class StandinConnection {
 public:
  // stop_fd turns readable when the test ends: a send waiting on a client
  // that reads no more gives up then.
  StandinConnection(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}
  ~StandinConnection() {
    if (session_) gnutls_deinit(session_);
  }
  StandinConnection(const StandinConnection&) = delete;
  StandinConnection& operator=(const StandinConnection&) = delete;

  bool StartTls() {
    if (gnutls_init(&session_, GNUTLS_SERVER) < 0) return false;
    gnutls_set_default_priority(session_);
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, TestCredentials());
    gnutls_transport_set_int(session_, fd_);
    gnutls_handshake_set_timeout(session_, 10000);
    int result;
    while ((result = gnutls_handshake(session_)) < 0)
      if (gnutls_error_is_fatal(result)) return false;
    return true;
  }
  bool tls() const { return session_ != nullptr; }
  // Bytes already in hand, which a poll of the socket would not show.
  bool Buffered() const {
    return !buffer_.empty() || (session_ && gnutls_record_check_pending(session_) > 0);
  }

  bool Line(std::string& line) {
    for (;;) {
      size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      if (!Fill()) return false;
    }
  }
  bool Bytes(size_t count, std::string& out) {
    while (buffer_.size() < count)
      if (!Fill()) return false;
    out.append(buffer_, 0, count);
    buffer_.erase(0, count);
    return true;
  }
  // data as one TLS record, of which only the first half reaches the peer.
  bool SendHalfARecord(const std::string& data) {
    if (!session_) return false;
    std::string record;
    gnutls_transport_set_ptr2(session_, reinterpret_cast<void*>(static_cast<intptr_t>(fd_)),
                              &record);
    gnutls_transport_set_vec_push_function(session_, nullptr);
    gnutls_transport_set_push_function(
        session_, [](gnutls_transport_ptr_t out, const void* bytes, size_t size) -> ssize_t {
          static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
          return static_cast<ssize_t>(size);
        });
    const size_t size = std::min<size_t>(data.size(), 4096);
    if (gnutls_record_send(session_, data.data(), size) != static_cast<ssize_t>(size)) return false;
    const size_t half = record.size() / 2;
    return send(fd_, record.data(), half, MSG_NOSIGNAL) == static_cast<ssize_t>(half);
  }
  bool Send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      if (!session_) {
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return false;
      }
      ssize_t n = session_ ? gnutls_record_send(session_, data.data() + sent, data.size() - sent)
                           : send(fd_, data.data() + sent, data.size() - sent,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
      if (!session_ && n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (session_ && (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED)) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  bool Fill() {
    if (buffer_.size() > kMaxRequest) return false;
    char chunk[65536];
    ssize_t n;
    do {
      n = session_ ? gnutls_record_recv(session_, chunk, sizeof(chunk))
                   : recv(fd_, chunk, sizeof(chunk), 0);
    } while (session_ && (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED));
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  int stop_fd_;
  gnutls_session_t session_ = nullptr;
  std::string buffer_;
};

namespace {

bool ReadBody(StandinConnection& connection, bool chunked, size_t length, std::string& body) {
  if (!chunked) return connection.Bytes(length, body);
  for (;;) {
    std::string size_line;
    if (!connection.Line(size_line)) return false;
    size_t size = strtoul(size_line.c_str(), nullptr, 16);
    if (size > kMaxRequest) return false;
    std::string crlf;
    if (size == 0) return connection.Line(crlf);  // the empty trailer line
    if (!connection.Bytes(size, body) || !connection.Bytes(2, crlf)) return false;
  }
}

std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

IppStandin::IppStandin(Handler handler, std::string socket_path)
    : handler_(std::move(handler)), socket_path_(std::move(socket_path)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listen_fd_, 16) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("stand-in: cannot listen");
  port_ = ntohs(address.sin_port);
  if (!socket_path_.empty()) {
    unix_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof(local.sun_path))
      throw std::runtime_error("stand-in: socket path too long");
    strcpy(local.sun_path, socket_path_.c_str());
    unlink(socket_path_.c_str());
    if (unix_fd_ < 0 || bind(unix_fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        listen(unix_fd_, 16) != 0)
      throw std::runtime_error("stand-in: cannot listen on " + socket_path_);
  }
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("stand-in: pipe");
  // Running before the constructor returns: a test that forks next must not
  // fork while the thread is still being set up (a child that makes threads
  // of its own could wait forever on what that left locked).
  std::promise<void> running;
  std::future<void> started = running.get_future();
  thread_ = std::thread([this, &running] {
    running.set_value();
    Serve();
  });
  started.wait();
}

IppStandin::~IppStandin() {
  if (write(stop_pipe_[1], "x", 1) != 1) abort();
  thread_.join();
  for (int fd : {listen_fd_, unix_fd_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) close(fd);
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

std::vector<StandinRequest> IppStandin::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// One connection at a time is enough for a client that sends one request
// after another.
void IppStandin::Serve() {
  for (;;) {
    pollfd fds[3] = {{stop_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}, {unix_fd_, POLLIN, 0}};
    if (poll(fds, unix_fd_ >= 0 ? 3 : 2, -1) < 0) continue;
    if (fds[0].revents) return;
    for (int i = 1; i < 3; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & POLLIN)) continue;
      int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Converse(fd);
      close(fd);
    }
  }
}

void IppStandin::Converse(int fd) {
  StandinConnection connection(fd, stop_pipe_[0]);
  for (;;) {
    // Wait for the next request, but not past a stop.
    while (!connection.Buffered()) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (poll(fds, 2, kPollMs) < 0) continue;
      if (fds[1].revents) return;
      if (fds[0].revents) break;
    }
    std::string line;
    if (!connection.Line(line)) return;
    StandinRequest request;
    request.tls = connection.tls();
    size_t space = line.find(' ');
    request.method = line.substr(0, space);
    if (space != std::string::npos)
      request.path = line.substr(space + 1, line.rfind(' ') - space - 1);
    size_t length = 0;
    bool chunked = false;
    bool close_after = false;
    for (;;) {
      if (!connection.Line(line)) return;
      if (line.empty()) break;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
      if (!strcasecmp(name.c_str(), "Authorization")) request.authorization = value;
      if (!strcasecmp(name.c_str(), "Content-Length")) length = strtoul(value.c_str(), nullptr, 10);
      if (!strcasecmp(name.c_str(), "Transfer-Encoding") && value == "chunked") chunked = true;
      if (!strcasecmp(name.c_str(), "Connection") && !strcasecmp(value.c_str(), "close"))
        close_after = true;
    }
    bool early = answer_before_body_ && request.authorization.empty();
    if (!early && (length > kMaxRequest || !ReadBody(connection, chunked, length, request.body)))
      return;
    if (request.body.size() >= 8)
      request.operation = (static_cast<unsigned char>(request.body[2]) << 8) |
                          static_cast<unsigned char>(request.body[3]);
    for (bool again = true; again;) {
      again = false;
      int index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        index = static_cast<int>(requests_.size()) - 1;
      }
      StandinReply reply = handler_(request, index);
      if (reply.silent) {
        pollfd stop = {stop_pipe_[0], POLLIN, 0};
        poll(&stop, 1, -1);
        return;
      }
      std::string out = reply.raw;
      if (out.empty()) {
        // The answer to an upgrade's OPTIONS has no body.
        std::string body = reply.http_status == 200 && request.method != "OPTIONS"
                               ? IppResponse(reply.ipp_status, request.body)
                               : std::string();
        out = "HTTP/1.1 " + std::to_string(reply.http_status) + " " + Reason(reply.http_status) +
              "\r\n";
        for (const std::string& header : reply.headers) out += header + "\r\n";
        if (!body.empty()) out += "Content-Type: application/ipp\r\n";
        if (reply.close) out += "Connection: close\r\n";
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      }
      if (reply.cut_record) {
        if (connection.SendHalfARecord(out)) {
          pollfd stop = {stop_pipe_[0], POLLIN, 0};
          poll(&stop, 1, -1);
        }
        return;
      }
      if (reply.trickle_ms > 0) {
        Trickle(connection, out, reply.trickle_ms);
        return;
      }
      if (!connection.Send(out) || reply.close || close_after || early) return;
      if (reply.start_tls && !connection.tls()) {
        if (!connection.StartTls()) return;
        request.tls = true;
        again = true;
        continue;
      }
      if (reply.flood) {
        Flood(fd);
        return;
      }
    }
  }
}

bool IppStandin::Trickle(StandinConnection& connection, const std::string& out, int interval_ms) {
  for (char byte : out) {
    pollfd stop = {stop_pipe_[0], POLLIN, 0};
    if (poll(&stop, 1, interval_ms) != 0) return false;
    if (!connection.Send(std::string(1, byte))) return false;
  }
  return true;
}

bool IppStandin::Flood(int fd) {
  const std::string chunk(65536, '*');
  for (size_t sent = 0; sent < kMaxFlood;) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, kPollMs) < 0) continue;
    if (fds[1].revents) return false;
    if (fds[0].revents & (POLLERR | POLLHUP)) return false;
    if (!(fds[0].revents & POLLOUT)) continue;
    ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN) return false;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return true;
}

std::string IppStandin::SwitchingToTls() {
  return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: TLS/1.2,HTTP/1.1\r\n"
         "Content-Length: 0\r\n\r\n";
}

IppStandin::Handler IppStandin::AlwaysChallenge(const std::string& www_authenticate) {
  return [www_authenticate](const StandinRequest&, int) {
    return StandinReply{.http_status = 401, .headers = {"WWW-Authenticate: " + www_authenticate}};
  };
}

IppStandin::Handler IppStandin::ChallengeUntil(const std::string& www_authenticate,
                                               const std::string& accepted) {
  return [www_authenticate, accepted](const StandinRequest& request, int) {
    if (request.authorization == accepted) return StandinReply{};
    return StandinReply{.http_status = 401, .headers = {"WWW-Authenticate: " + www_authenticate}};
  };
}

IppStandin::Handler IppStandin::Status(int http_status, int ipp_status) {
  return [http_status, ipp_status](const StandinRequest&, int) {
    return StandinReply{.http_status = http_status, .ipp_status = ipp_status};
  };
}

}  // namespace harness
