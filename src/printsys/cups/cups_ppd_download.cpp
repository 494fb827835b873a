// A queue's PPD, fetched from the server that really hosts the printer, and
// the banner directory.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "ppd/marking.h"
#include "ppd/open_close.h"
#include "printsys/cups/cups_auth.h"
#include "printsys/cups/cups_deadline.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_gzip_member.h"
#include "printsys/cups/cups_link.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"
#include "runtime/tempfile.h"

namespace lumivex {

namespace {

// Answers to 401 per download: the local certificate, then a password asked
// twice. A server that keeps refusing, or a connection that keeps breaking,
// ends the download.
constexpr int kMaxAuthAnswers = 4;
constexpr int kMaxReconnects = 3;
constexpr int kReconnectTimeoutMs = 30000;
// Far above any real PPD (the largest of Debian's is 636 KB): a server that
// sends more is not sending a PPD, and TMPDIR is often memory.
constexpr long long kMaxPpdBytes = 16 << 20;

// The last Digest credentials and the server (peer address and port) they
// were made for: later downloads from that server, also of other queues,
// begin with them; no other server ever sees them.
struct KeptDigest {
  std::string server;
  std::string authorization;
};

KeptDigest& Kept() {
  static KeptDigest& kept = *new KeptDigest;
  return kept;
}

std::string PeerOf(http_t* http) {
  http_addr_t* peer = httpGetAddress(http);
  char text[256] = "";
  if (!peer || !httpAddrString(peer, text, sizeof text)) return "";
  return std::string(text) + " " + std::to_string(httpAddrPort(peer));
}

// The kept answer when http leads to the server it was made for, which is
// still the configured one.
std::string KeptFor(http_t* http) {
  const KeptDigest& kept = Kept();
  if (kept.authorization.empty() || !IsConfiguredServer(http) || PeerOf(http) != kept.server)
    return "";
  return kept.authorization;
}

// A refusal from that server (a new nonce, another realm) ends the kept
// answer; a new one made for its challenge replaces it.
void Forget(http_t* http) {
  if (PeerOf(http) == Kept().server) Kept() = {};
}

struct PpdLocation {
  std::string host;
  int port = 0;
  std::string printer;
};

std::optional<PpdLocation> Locate(const char* uri, bool member) {
  char scheme[1024], user[1024], host[1024], resource[1024];
  int port = 0;
  // The resource stays encoded: it goes back to a server as it came.
  if (!uri || httpSeparateURI(static_cast<http_uri_coding_t>(HTTP_URI_CODING_USERNAME |
                                                             HTTP_URI_CODING_HOSTNAME),
                              uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                              &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return std::nullopt;
  PpdLocation where{host, port, ""};
  constexpr std::string_view kPrinters = "/printers/";
  const std::string_view path(resource);
  if (member) {
    if (!path.starts_with(kPrinters)) return std::nullopt;
    where.printer = path.substr(kPrinters.size());
  } else {
    where.printer = path.substr(path.rfind('/') + 1);
  }
  if (where.printer.empty()) return std::nullopt;
  char local[1024] = "";
  if (gethostname(local, sizeof local - 1) == 0 && !strcasecmp(local, host))
    where.host = "127.0.0.1";
  return where;
}

// The printer and server behind a queue: a class's first printer member,
// else the queue's own URI.
std::optional<PpdLocation> LocateIn(ipp_t* response) {
  if (ipp_attribute_t* members = ippFindAttribute(response, "member-uris", IPP_TAG_URI)) {
    for (int i = 0; i < ippGetCount(members); ++i)
      if (auto where = Locate(ippGetString(members, i, nullptr), true)) return where;
    return std::nullopt;
  }
  ipp_attribute_t* uri = ippFindAttribute(response, "printer-uri-supported", IPP_TAG_URI);
  return uri ? Locate(ippGetString(uri, 0, nullptr), false) : std::nullopt;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Keeps the PPD as it will be read: a gzip body unpacked as it comes, so
// that the cap holds for what the parser gets, not for the bytes on the
// wire (a few hundred KB of gzip unpack to gigabytes). Like an uploaded one,
// a gzip body is whole only as one member that ends where the body ends.
// The parser's file reader unpacks a gzip file too: a gzip inside the gzip
// would reach it packed, past the cap, and is refused.
class PpdSink {
 public:
  enum class Result { kOk, kWriteError, kTooLarge, kDamaged, kPackedTwice };

  explicit PpdSink(int fd) : fd_(fd) {}

  Result Put(const char* data, size_t size) {
    if (kind_ == Kind::kUnknown) {
      head_.append(data, size);
      if (head_.size() < 2) return Result::kOk;
      Begin();
      return Take(head_.data(), head_.size());
    }
    return Take(data, size);
  }
  // At the end of the body.
  Result Finish() {
    if (kind_ == Kind::kUnknown) {  // shorter than the gzip magic: plain
      Begin();
      return Take(head_.data(), head_.size());
    }
    return member_ && !member_->Ended() ? Result::kDamaged : Result::kOk;
  }

 private:
  enum class Kind { kUnknown, kPlain, kGzip };

  void Begin() {
    kind_ = IsGzipMagic(head_.data(), head_.size()) ? Kind::kGzip : Kind::kPlain;
    if (kind_ == Kind::kGzip) member_.emplace();
  }

  Result Keep(const char* data, size_t size) {
    if (kind_ == Kind::kGzip && inner_head_.size() < 2) {
      inner_head_.append(data, std::min(size, 2 - inner_head_.size()));
      if (IsGzipMagic(inner_head_.data(), inner_head_.size())) return Result::kPackedTwice;
    }
    total_ += static_cast<long long>(size);
    if (total_ > kMaxPpdBytes) return Result::kTooLarge;
    return WriteAll(fd_, data, size) ? Result::kOk : Result::kWriteError;
  }

  Result Take(const char* data, size_t size) {
    if (kind_ == Kind::kPlain) return Keep(data, size);
    Result kept = Result::kOk;
    const auto keep = [&](const char* piece, size_t length) {
      kept = Keep(piece, length);
      return kept == Result::kOk;
    };
    switch (member_->Feed(data, size, keep)) {
      case CupsGzipMember::Result::kOk:
        return Result::kOk;
      case CupsGzipMember::Result::kStopped:
        return kept;
      case CupsGzipMember::Result::kDamaged:
        break;
    }
    return Result::kDamaged;
  }

  int fd_;
  Kind kind_ = Kind::kUnknown;
  std::string head_;
  std::optional<CupsGzipMember> member_;
  std::string inner_head_;  // the first unpacked bytes of a gzip body
  long long total_ = 0;
};

// The body of a 200 answer into fd, while it stays within the size and the
// deadline; each of those failures is reported.
http_status_t KeepBody(http_t* http, int fd, const CupsDeadline& deadline) {
  char host[256] = "";
  httpGetHostname(http, host, sizeof host);
  // A length announced over the cap is refused unread (unpacked, a PPD is
  // not smaller).
  const char* length = httpGetField(http, HTTP_FIELD_CONTENT_LENGTH);
  PpdSink::Result result = length && *length && httpGetLength2(http) > kMaxPpdBytes
                               ? PpdSink::Result::kTooLarge
                               : PpdSink::Result::kOk;
  PpdSink sink(fd);
  char buffer[8192];
  ssize_t got = 0;
  while (result == PpdSink::Result::kOk && !deadline.Expired() &&
         (got = httpRead2(http, buffer, sizeof buffer)) > 0)
    result = sink.Put(buffer, static_cast<size_t>(got));
  // A cut socket reads as the end of the body: only the clock tells them apart.
  if (deadline.Expired()) return HTTP_STATUS_ERROR;
  if (result == PpdSink::Result::kOk && got == 0) result = sink.Finish();
  switch (result) {
    case PpdSink::Result::kOk:
      return got < 0 ? HTTP_STATUS_ERROR : HTTP_STATUS_OK;
    case PpdSink::Result::kTooLarge:
      Message(Translate("The PPD file from %s is larger than %lld bytes: it was not kept."), host,
              kMaxPpdBytes);
      return HTTP_STATUS_ERROR;
    case PpdSink::Result::kDamaged:
      Message(Translate("The PPD file from %s is damaged or cut short: it was not kept."), host);
      return HTTP_STATUS_ERROR;
    case PpdSink::Result::kPackedTwice:
      Message(Translate("The PPD file from %s is compressed twice: it was not kept."), host);
      return HTTP_STATUS_ERROR;
    case PpdSink::Result::kWriteError:
      break;
  }
  return HTTP_STATUS_ERROR;
}

// GETs the resource into fd, answering 401 and 426; the final status, or
// HTTP_STATUS_ERROR when it could not be sent, the body not be kept or the
// call's time ran out.
http_status_t Fetch(http_t* caller_http, const char* resource, int fd, CupsDeadline& deadline) {
  CupsLink link(caller_http);
  HttpAuthState state;
  state.authorization = KeptFor(caller_http);
  int answers = 0;
  int reconnects = 0;
  bool upgraded = false;
  for (;;) {
    if (deadline.Expired() || !link.Ready(kReconnectTimeoutMs)) return HTTP_STATUS_ERROR;
    http_t* http = link.get();
    httpClearFields(http);
    if (!state.authorization.empty())
      httpSetField(http, HTTP_FIELD_AUTHORIZATION, state.authorization.c_str());
    if (httpGet(http, resource) != 0) {
      if (++reconnects > kMaxReconnects || !link.Renew(kReconnectTimeoutMs))
        return HTTP_STATUS_ERROR;
      continue;
    }
    // The library may have opened a new socket for the request.
    deadline.Watch(http);
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    state.status = status;
    if (status == HTTP_STATUS_UNAUTHORIZED) {
      const char* challenge = httpGetField(http, HTTP_FIELD_WWW_AUTHENTICATE);
      state.challenge = challenge ? challenge : "";
      httpFlush(http);
      Forget(http);
      if (++answers > kMaxAuthAnswers || HttpAuthenticate(http, state, "GET", resource) != 0 ||
          state.authorization.empty())
        return status;
      if (state.authorization.starts_with("Digest ")) Kept() = {PeerOf(http), state.authorization};
      if (!link.Renew(kReconnectTimeoutMs)) return HTTP_STATUS_ERROR;
      continue;
    }
    if (status == HTTP_STATUS_UPGRADE_REQUIRED) {
      httpFlush(http);
      // On a new connection: the library would make it itself, unbounded.
      if (upgraded || !link.Renew(kReconnectTimeoutMs) ||
          httpEncryption(link.get(), HTTP_ENCRYPTION_REQUIRED) != 0)
        return status;
      upgraded = true;
      continue;
    }
    if (status != HTTP_STATUS_OK) {
      httpFlush(http);
      return status;
    }
    return KeepBody(http, fd, deadline);
  }
}

}  // namespace

PpdFile* CupsDriver::GetQueuePPD(Queue* queue) {
  Operation operation(*this);
  CupsQueue* record = AsCups(queue);
  if (!record || !queues_.IsValid(record) || record->IsClass()) return nullptr;
  // One record per queue for the queue's life: whoever was handed it may
  // still hold it.
  if (record->ppd) return record->ppd.get();
  HttpConnection http = Connect();
  if (!http) return nullptr;

  IppRequest request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(record->name.c_str()).c_str());
  const char* const wanted[] = {"printer-uri-supported", "printer-type", "member-uris"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                nullptr, wanted);
  Reply reply = Send(http.get(), std::move(request), "/", nullptr);
  if (!reply.response) return nullptr;
  std::optional<PpdLocation> where = LocateIn(reply.response.get());
  if (!where) return nullptr;

  char current[1024] = "";
  httpGetHostname(http.get(), current, sizeof current);
  if (strcasecmp(where->host.c_str(), current) != 0) {
    http = ConnectTo(where->host.c_str(), where->port);
    if (!http) {
      SetCupsError(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, "Service Unavailable");
      return nullptr;
    }
  }

  std::string temp_path;
  Fd temp(MakeTempFile(&temp_path));
  if (!temp) return nullptr;
  CupsDeadline& deadline = *CupsDeadline::Current();
  const std::string resource = "/printers/" + where->printer + ".ppd";
  const http_status_t status = Fetch(http.get(), resource.c_str(), temp.get(), deadline);
  if (status != HTTP_STATUS_OK && deadline.Expired()) deadline.ReportExpired(http.get());
  char host[256] = "";
  httpGetHostname(http.get(), host, sizeof host);
  temp.reset();
  http.reset();
  if (status == HTTP_STATUS_OK) {
    // The parse too ends with the call's time.
    record->ppd = PpdOpenFileUntil(temp_path.c_str(), deadline.End());
    if (record->ppd)
      PpdMarkDefaults(record->ppd.get());
    else if (deadline.Expired())
      deadline.ReportExpired(host);
  }
  unlink(temp_path.c_str());
  return record->ppd.get();
}

const char* CupsDriver::GetBannerDir() {
  static std::string& dir = *new std::string;
  dir = settings_.cupsroot.value_or("") + "/share/cups/banners";
  return dir.c_str();
}

}  // namespace lumivex
