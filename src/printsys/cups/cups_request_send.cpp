#include "printsys/cups/cups_request_send.h"

#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "printsys/cups/cups_auth.h"
#include "runtime/cups_globals.h"

namespace lumivex {

namespace {

// Answers to 401 per request: enough for the local certificate, then a
// password asked twice; a server that keeps refusing ends as not authorized.
constexpr int kMaxAuthAnswers = 4;
constexpr int kReconnectTimeoutMs = 30000;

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

// Where the body starts and how long it is; a body that cannot be re-read
// from its start has no length (it is sent chunked, once).
struct Body {
  int fd = -1;
  off_t start = -1;
  off_t length = -1;

  explicit Body(int body_fd) : fd(body_fd) {
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    start = lseek(fd, 0, SEEK_CUR);
    if (start >= 0 && info.st_size >= start) length = info.st_size - start;
  }
  bool Rewind() const { return fd < 0 || (start >= 0 && lseek(fd, start, SEEK_SET) == start); }
  bool Write(http_t* http) const {
    if (fd < 0) return true;
    char buffer[32768];
    for (;;) {
      ssize_t got = read(fd, buffer, sizeof(buffer));
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) return false;
      if (got == 0) return true;
      if (httpWrite2(http, buffer, static_cast<size_t>(got)) < got) return false;
    }
  }
};

// One try: the request with the authorization of state, the body, and the
// HTTP status of the answer (HTTP_STATUS_ERROR when it could not be sent).
http_status_t SendOnce(http_t* http, ipp_t* request, const char* resource, const Body& body,
                       const HttpAuthState& state) {
  if (!body.Rewind()) return HTTP_STATUS_ERROR;
  for (int attempt = 0;; ++attempt) {
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    if (!state.authorization.empty())
      httpSetField(http, HTTP_FIELD_AUTHORIZATION, state.authorization.c_str());
    // Length 0 makes libcups send the body chunked.
    httpSetLength(http, body.fd < 0        ? ippLength(request)
                        : body.length >= 0 ? ippLength(request) + static_cast<size_t>(body.length)
                                           : 0);
    if (httpPost(http, resource) == 0) break;
    // A kept-alive connection the server has closed meanwhile: once more.
    if (attempt > 0 || httpReconnect2(http, kReconnectTimeoutMs, nullptr) != 0)
      return HTTP_STATUS_ERROR;
  }
  ippSetState(request, IPP_STATE_IDLE);
  for (;;) {
    ipp_state_t written = ippWrite(http, request);
    if (written == IPP_STATE_DATA) break;
    if (written == IPP_STATE_ERROR) return HTTP_STATUS_ERROR;
  }
  if (!body.Write(http)) return HTTP_STATUS_ERROR;
  if (body.fd >= 0 && body.length < 0 && httpWrite2(http, "", 0) < 0) return HTTP_STATUS_ERROR;
  http_status_t status;
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  return status;
}

IppRequest ReadResponse(http_t* http) {
  IppRequest response(ippNew());
  for (;;) {
    ipp_state_t state = ippRead(http, response.get());
    if (state == IPP_STATE_DATA) break;
    if (state == IPP_STATE_ERROR) {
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

}  // namespace

IppRequest CupsSendRequest(http_t* http, IppRequest request, const char* resource, int body_fd) {
  if (!http || !request || !resource) return Fail(IPP_STATUS_ERROR_INTERNAL, strerror(EINVAL));
  Body body(body_fd);
  HttpAuthState state;
  int answers = 0;
  bool upgraded = false;
  for (;;) {
    http_status_t status = SendOnce(http, request.get(), resource, body, state);
    state.status = status;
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
        if (httpReconnect2(http, kReconnectTimeoutMs, nullptr) != 0)
          return Fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, strerror(errno));
        break;
      }
      case HTTP_STATUS_UPGRADE_REQUIRED:
        httpFlush(http);
        // The server wants TLS: once, then the same request again.
        if (upgraded || httpEncryption(http, HTTP_ENCRYPTION_REQUIRED) != 0)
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

}  // namespace lumivex
