#include "printsys/cups/cups_request_send.h"

#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "printsys/cups/cups_answer_count.h"
#include "printsys/cups/cups_auth.h"
#include "printsys/cups/cups_link.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"
#include "runtime/tempfile.h"

namespace lumivex {

namespace {

// Answers to 401 per request: enough for the local certificate, then a
// password asked twice; a server that keeps refusing ends as not authorized.
constexpr int kMaxAuthAnswers = 4;
constexpr int kReconnectTimeoutMs = 30000;
// The slowest a body may go before the exchange counts as stuck.
constexpr off_t kMinBodyBytesPerSecond = 64 * 1024;

std::nullptr_t Fail(ipp_status_t status, const char* message) {
  SetCupsError(status, message);
  return nullptr;
}

ipp_status_t StatusForHttp(http_status_t status) {
  switch (status) {
    case HTTP_STATUS_UNAUTHORIZED:
      return IPP_STATUS_ERROR_NOT_AUTHORIZED;
    case HTTP_STATUS_FORBIDDEN:
      return IPP_STATUS_ERROR_FORBIDDEN;
    case HTTP_STATUS_BAD_REQUEST:
      return IPP_STATUS_ERROR_BAD_REQUEST;
    case HTTP_STATUS_NOT_FOUND:
      return IPP_STATUS_ERROR_NOT_FOUND;
    case HTTP_STATUS_REQUEST_TOO_LARGE:
      return IPP_STATUS_ERROR_REQUEST_ENTITY;
    case HTTP_STATUS_NOT_IMPLEMENTED:
      return IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED;
    case HTTP_STATUS_SERVICE_UNAVAILABLE:
      return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    default:
      return IPP_STATUS_ERROR_INTERNAL;
  }
}

// The body: where it starts and how long it is. A body that cannot be read
// again from its start (a pipe) is first spooled into an unlinked temporary
// file, so that the request answering a challenge carries it whole too.
class Body {
 public:
  // False when a body was given but cannot be sent.
  bool Open(int body_fd) {
    if (body_fd < 0) return true;
    struct stat info;
    if (fstat(body_fd, &info) != 0) return false;
    if (S_ISREG(info.st_mode)) {
      fd_ = body_fd;
      start_ = lseek(fd_, 0, SEEK_CUR);
      if (start_ < 0 || info.st_size < start_) return false;
      length_ = info.st_size - start_;
      return true;
    }
    // Reading it waits on whoever writes it, not on the server.
    CupsDeadline::Pause pause;
    std::string path;
    spool_.reset(MakeTempFile(&path));
    if (!spool_) return false;
    unlink(path.c_str());
    char buffer[32768];
    for (;;) {
      ssize_t got = read(body_fd, buffer, sizeof(buffer));
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) return false;
      if (got == 0) break;
      if (!WriteAll(spool_.get(), buffer, static_cast<size_t>(got))) return false;
    }
    fd_ = spool_.get();
    start_ = 0;
    length_ = lseek(fd_, 0, SEEK_CUR);
    return length_ >= 0;
  }
  bool present() const { return fd_ >= 0; }
  off_t length() const { return length_; }
  bool Rewind() const { return fd_ < 0 || lseek(fd_, start_, SEEK_SET) == start_; }
  // Exactly length() bytes: a file that grows meanwhile does not overrun
  // the announced length, one that shrinks fails the request.
  bool Write(http_t* http) const {
    char buffer[32768];
    for (off_t left = present() ? length_ : 0; left > 0;) {
      size_t want = static_cast<size_t>(std::min<off_t>(left, sizeof(buffer)));
      ssize_t got = read(fd_, buffer, want);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return false;
      // A body is the caller's: each piece may take the time it would take
      // at the slowest rate allowed, beyond the call's deadline.
      CupsDeadline::Allowance allowance(
          std::chrono::microseconds(got * 1000000 / kMinBodyBytesPerSecond));
      if (httpWrite2(http, buffer, static_cast<size_t>(got)) < got) return false;
      left -= got;
    }
    return true;
  }

 private:
  static bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t put = write(fd, data, size);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      data += put;
      size -= static_cast<size_t>(put);
    }
    return true;
  }

  Fd spool_;
  int fd_ = -1;
  off_t start_ = 0;
  off_t length_ = 0;
};

// One try: the request with the authorization of state, the body, and the
// HTTP status of the answer (HTTP_STATUS_ERROR when it could not be sent).
http_status_t SendOnce(CupsLink& link, ipp_t* request, const char* resource, const Body& body,
                       const HttpAuthState& state) {
  if (!body.Rewind()) return HTTP_STATUS_ERROR;
  CupsDeadline* deadline = CupsDeadline::Current();
  for (int attempt = 0;; ++attempt) {
    if (deadline && deadline->Expired()) return HTTP_STATUS_ERROR;
    if (!link.Ready(kReconnectTimeoutMs)) return HTTP_STATUS_ERROR;
    http_t* http = link.get();
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    if (!state.authorization.empty())
      httpSetField(http, HTTP_FIELD_AUTHORIZATION, state.authorization.c_str());
    httpSetLength(http, ippLength(request) + static_cast<size_t>(body.length()));
    if (httpPost(http, resource) == 0) break;
    // A kept-alive connection the server has closed meanwhile: once more.
    if (attempt > 0 || !link.Renew(kReconnectTimeoutMs)) return HTTP_STATUS_ERROR;
  }
  http_t* http = link.get();
  // The library may have opened a new socket for the post.
  if (deadline) deadline->Watch(http);
  ippSetState(request, IPP_STATE_IDLE);
  ipp_state_t written;
  while ((written = ippWrite(http, request)) != IPP_STATE_DATA && written != IPP_STATE_ERROR) {
  }
  bool sent = written == IPP_STATE_DATA && body.Write(http);
  // A server may refuse (401, 426) as soon as it has the header and close
  // the connection unread; the write then fails, and over a local socket at
  // once, but its answer is already there to be read and acted on.
  if (!sent && httpWait(http, 0) == 0) return HTTP_STATUS_ERROR;
  http_status_t status;
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  if (!sent && status < HTTP_STATUS_BAD_REQUEST) return HTTP_STATUS_ERROR;
  return status;
}

// Far above what real sites send, and what the IPP reader can take in good
// time. A Get-Jobs answer of 10,000 jobs is a few MB, some 90,000
// attribute values and groups and 10,000 different texts; 1,000 queues are
// some 4,000 different texts. The reader's text pool grows quadratically
// with different texts (100,000 cost it about a second), and a few MB of
// gzip unpack to gigabytes.
constexpr long long kMaxAnswerBytes = 64 << 20;
constexpr long long kMaxAnswerItems = 1000000;
constexpr long long kMaxAnswerTexts = IppItemCount::kMaxTexts;

// The answer's body for the IPP reader, taken from the connection in large
// pieces: the library's own reader asks it for each field's few bytes, and
// under a deadline each of those reads first waits on the socket, two system
// calls for every value of a long list of jobs. It counts what the reader
// gets, unpacked, and its attribute values and groups, and ends the answer
// past either cap. The reader's work on what the server sent is the
// server's time as much as the waits: once the call is out of time the
// answer ends, whatever has arrived.
class AnswerReader {
 public:
  enum class Cap { kNone, kBytes, kItems, kTexts, kNames, kTime };

  explicit AnswerReader(http_t* http) : http_(http), buffer_(32768) {}

  static ssize_t Read(void* reader, ipp_uchar_t* out, size_t bytes) {
    return static_cast<AnswerReader*>(reader)->Take(out, bytes);
  }
  Cap passed() const { return passed_; }

 private:
  // All of `bytes`, or fewer at the end of the body or on an error.
  ssize_t Take(ipp_uchar_t* out, size_t bytes) {
    size_t given = 0;
    while (given < bytes) {
      if (next_ == end_) {
        const ssize_t got = Fill();
        if (got <= 0) return given > 0 ? static_cast<ssize_t>(given) : got;
      }
      const size_t part = std::min(bytes - given, end_ - next_);
      memcpy(out + given, buffer_.data() + next_, part);
      next_ += part;
      given += part;
    }
    return static_cast<ssize_t>(given);
  }

  ssize_t Fill() {
    if (passed_ != Cap::kNone) return -1;
    // The library may unpack what it has buffered without a wait.
    if (const CupsDeadline* deadline = CupsDeadline::Current(); deadline && deadline->Expired()) {
      passed_ = Cap::kTime;
      return -1;
    }
    const ssize_t got = httpRead2(http_, buffer_.data(), buffer_.size());
    if (got <= 0) return got;
    next_ = 0;
    end_ = static_cast<size_t>(got);
    bytes_ += got;
    count_.Add(reinterpret_cast<const unsigned char*>(buffer_.data()), end_);
    if (bytes_ > kMaxAnswerBytes)
      passed_ = Cap::kBytes;
    else if (count_.items() > kMaxAnswerItems)
      passed_ = Cap::kItems;
    else if (static_cast<long long>(count_.texts()) > kMaxAnswerTexts)
      passed_ = Cap::kTexts;
    else if (count_.names() > IppItemCount::kMaxNames)
      passed_ = Cap::kNames;
    return passed_ == Cap::kNone ? got : -1;
  }

  http_t* http_;
  std::vector<char> buffer_;
  size_t next_ = 0;
  size_t end_ = 0;
  long long bytes_ = 0;
  IppItemCount count_;
  Cap passed_ = Cap::kNone;
};

void ReportCap(http_t* http, AnswerReader::Cap cap) {
  struct Text {
    const char* format;
    long long cap;
  };
  Text text;
  switch (cap) {
    case AnswerReader::Cap::kBytes:
      text = {Translate("The answer of the CUPS server %s is larger than %lld bytes: it was not "
                        "read."),
              kMaxAnswerBytes};
      break;
    case AnswerReader::Cap::kItems:
      text = {Translate("The answer of the CUPS server %s holds more than %lld attributes: it "
                        "was not read."),
              kMaxAnswerItems};
      break;
    case AnswerReader::Cap::kTexts:
      text = {Translate("The answer of the CUPS server %s holds more than %lld different "
                        "texts: it was not read."),
              kMaxAnswerTexts};
      break;
    case AnswerReader::Cap::kNames:
      text = {Translate("The answer of the CUPS server %s holds more than %lld attribute names: "
                        "it was not read."),
              static_cast<long long>(IppItemCount::kMaxNames)};
      break;
    default:
      return;
  }
  char host[256] = "";
  httpGetHostname(http, host, sizeof host);
  Message(text.format, host, text.cap);
}

IppRequest ReadResponse(http_t* http) {
  AnswerReader reader(http);
  IppRequest response(ippNew());
  for (;;) {
    ipp_state_t state = ippReadIO(&reader, &AnswerReader::Read, 1, nullptr, response.get());
    if (state == IPP_STATE_DATA) break;
    if (state == IPP_STATE_ERROR) {
      response.reset();
      if (reader.passed() == AnswerReader::Cap::kTime) {
        // The flush takes only what has arrived: without it the library
        // would keep its unpacking state of a packed answer for good.
        httpShutdown(http);
        httpFlush(http);
        return Fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, strerror(ETIMEDOUT));
      }
      if (reader.passed() != AnswerReader::Cap::kNone) {
        // The rest is not worth reading: the connection ends here (the
        // flush then only lets the library end its unpacking).
        httpShutdown(http);
        httpFlush(http);
        ReportCap(http, reader.passed());
        return Fail(IPP_STATUS_ERROR_INTERNAL, "The server's response is too large");
      }
      httpFlush(http);
      return Fail(IPP_STATUS_ERROR_INTERNAL, "Unable to read the server's response");
    }
  }
  if (httpGetState(http) != HTTP_STATE_WAITING) httpFlush(http);
  ipp_attribute_t* message = ippFindAttribute(response.get(), "status-message", IPP_TAG_TEXT);
  ipp_status_t status = ippGetStatusCode(response.get());
  SetCupsError(status, message ? ippGetString(message, 0, nullptr) : ippErrorString(status));
  return response;
}

// The exchange of a request and its body, answering 401 and 426.
IppRequest Exchange(CupsLink& link, IppRequest request, const char* resource, const Body& body) {
  HttpAuthState state;
  int answers = 0;
  bool upgraded = false;
  for (;;) {
    http_status_t status = SendOnce(link, request.get(), resource, body, state);
    state.status = status;
    http_t* http = link.get();
    switch (status) {
      case HTTP_STATUS_OK:
        return ReadResponse(http);
      case HTTP_STATUS_UNAUTHORIZED: {
        const char* challenge = httpGetField(http, HTTP_FIELD_WWW_AUTHENTICATE);
        state.challenge = challenge ? challenge : "";
        httpFlush(http);
        // A try without credentials would only be refused again.
        if (++answers > kMaxAuthAnswers || HttpAuthenticate(http, state, "POST", resource) != 0 ||
            state.authorization.empty() || !body.Rewind())
          return Fail(IPP_STATUS_ERROR_NOT_AUTHORIZED, httpStatus(status));
        if (!link.Renew(kReconnectTimeoutMs))
          return Fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, strerror(errno));
        break;
      }
      case HTTP_STATUS_UPGRADE_REQUIRED:
        httpFlush(http);
        // The server wants TLS: once, then the same request again, on a
        // new connection (the library would make it itself, unbounded).
        if (upgraded || !link.Renew(kReconnectTimeoutMs) ||
            httpEncryption(link.get(), HTTP_ENCRYPTION_REQUIRED) != 0)
          return Fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, httpStatus(status));
        upgraded = true;
        break;
      case HTTP_STATUS_ERROR:
        return Fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE,
                    httpError(http) ? strerror(httpError(http)) : httpStatus(status));
      default:
        httpFlush(http);
        return Fail(StatusForHttp(status), httpStatus(status));
    }
  }
}

}  // namespace

IppRequest CupsSendRequest(http_t* http, IppRequest request, const char* resource, int body_fd,
                           int timeout_seconds) {
  if (!http || !request || !resource) return Fail(IPP_STATUS_ERROR_INTERNAL, strerror(EINVAL));
  // The call's deadline, or one of its own for a request sent outside a call.
  CupsDeadline deadline(timeout_seconds);
  if (deadline.Expired()) {
    deadline.ReportExpired(http);
    return Fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, strerror(ETIMEDOUT));
  }
  Body body;
  if (!body.Open(body_fd)) return Fail(IPP_STATUS_ERROR_INTERNAL, strerror(errno));
  deadline.Watch(http);
  CupsLink link(http);
  IppRequest response = Exchange(link, std::move(request), resource, body);
  if (response || !deadline.Expired()) return response;
  deadline.ReportExpired(link.get());
  return Fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, strerror(ETIMEDOUT));
}

}  // namespace lumivex
