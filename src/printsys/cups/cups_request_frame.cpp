// The frame of every IPP request of the CUPS driver: connect, build, send,
// judge, report, release.
#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>

#include "printsys/cups/cups_auth.h"
#include "printsys/cups/cups_class_members.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_name_lookup.h"
#include "printsys/cups/cups_request_send.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

constexpr int kConnectTimeoutMs = 30000;

}  // namespace

// The server refuses a charset other than utf-8 and a tag such as
// "c.utf-8", which the locale names of a default system would give.
std::string CupsDriver::NaturalLanguage(const char* locale_name) {
  if (!locale_name) return "en";
  std::string tag;
  for (const char* p = locale_name; *p && *p != '.' && *p != '@'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '_' || c == '-')
      tag += '-';
    else if (std::isalnum(c) && c < 0x80)
      tag += static_cast<char>(std::tolower(c));
    else
      return "en";
  }
  if (tag.empty() || tag == "c" || tag == "posix" || tag.front() == '-' || tag.back() == '-' ||
      tag.find("--") != std::string::npos)
    return "en";
  return tag;
}

HttpConnection CupsDriver::Connect() const {
  const char* host = settings_.address ? settings_.address->c_str() : nullptr;
  NoteConfiguredServer(host, settings_.port, settings_.encrypt);
  return ConnectTo(host, settings_.port, true);
}

HttpConnection CupsDriver::ConnectTo(const char* host, int port) const {
  return ConnectTo(host, port, false);
}

HttpConnection CupsDriver::ConnectTo(const char* host, int port, bool configured) const {
  if (!host || !*host || port < 1 || port > 65535) return nullptr;
  // Within the call's deadline: the lookup of the name, the connection,
  // and with `encrypt` the TLS upgrade on it, which the server (or a name
  // server) could otherwise hold as long as it likes.
  CupsDeadline* deadline = CupsDeadline::Current();
  auto remaining = [deadline] {
    return deadline ? deadline->RemainingMs(kConnectTimeoutMs) : kConnectTimeoutMs;
  };
  CupsLookup lookup = CupsLookUp(host, port, remaining());
  HttpConnection http;
  if (lookup.status == CupsLookup::Status::kFound) {
    const int ms = remaining();
    if (ms > 0)
      http.reset(httpConnect2(host, port, lookup.addresses.list(), AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, ms, nullptr));
  }
  // The credential check compares with these addresses, not with a lookup
  // of its own.
  if (configured) NoteConfiguredAddresses(std::move(lookup.addresses));
  if (http && deadline) deadline->Govern(http.get());
  if (http && settings_.encrypt && httpEncryption(http.get(), HTTP_ENCRYPTION_REQUIRED) != 0)
    http.reset();
  // Nothing more is asked once the time is up; the call says so once.
  if (!http && deadline && deadline->Expired()) deadline->ReportExpired(host);
  return http;
}

IppRequest CupsDriver::NewRequest(ipp_op_t operation) const {
  IppRequest request(ippNew());
  ippSetOperation(request.get(), operation);
  ippSetRequestId(request.get(), 1);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
               "utf-8");
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language",
               nullptr, NaturalLanguage(std::setlocale(LC_MESSAGES, nullptr)).c_str());
  // Without it the server hides the names and owners of other users' jobs
  // and checks the job operations against nobody.
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               settings_.user && !settings_.user->empty() ? settings_.user->c_str() : cupsUser());
  return request;
}

std::string CupsDriver::ServerUri() const {
  return "ipp://" + settings_.address.value_or("") + ":" + std::to_string(settings_.port) + "/";
}

std::string CupsDriver::PrinterUri(const char* name) const {
  return CupsPrinterUri(settings_.address.value_or(""), settings_.port, name ? name : "");
}

std::string CupsDriver::ClassUri(const char* name) const {
  return CupsClassUri(settings_.address.value_or(""), settings_.port, name ? name : "");
}

std::string CupsDriver::JobUri(int id) const { return ServerUri() + "jobs/" + std::to_string(id); }

CupsDriver::Reply CupsDriver::Send(http_t* http, IppRequest request, const char* resource,
                                   const char* report_format, int body_fd) const {
  Reply reply;
  reply.connected = http != nullptr;
  if (http && request)
    reply.response =
        CupsSendRequest(http, std::move(request), resource, body_fd, settings_.timeout);
  reply.status =
      reply.response ? ippGetStatusCode(reply.response.get()) : GetCupsGlobals().last_error;
  if (!reply.ok() && report_format) Message(report_format, ippErrorString(reply.status));
  return reply;
}

CupsDriver::Reply CupsDriver::Request(IppRequest request, const char* resource,
                                      const char* report_format, OnNoConnection on_no_connection,
                                      int body_fd) {
  Operation operation(*this);
  HttpConnection http = Connect();
  if (!http) {
    if (on_no_connection == OnNoConnection::kConnectionFailure) ConnectionFailed();
    return Reply{};
  }
  return Send(http.get(), std::move(request), resource, report_format, body_fd);
}

}  // namespace lumivex
