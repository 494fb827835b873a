// Device URIs into a printer's connection attributes.
#include <cups/http.h>
#include <strings.h>

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "config/printer.h"
#include "config/printer_attributes.h"
#include "config/scramble.h"
#include "runtime/stored_text.h"
#include "runtime/text.h"
#include "runtime/uri_escape.h"

namespace lumivex {

namespace {

// A URI split by libcups (scheme, host, port, validity) and, for what the
// libcups split cannot tell apart once decoded, by its raw text: the ":"
// between user and password, the "/" between the parts of a path, the query.
struct SplitUri {
  std::string host;
  int port = 0;
  bool has_user = false;
  std::string user;
  std::optional<std::string> password;
  std::string local;                    // decoded, all after the scheme up to the query
  std::string raw_path;                 // without its leading "/" and the query
  std::string path;                     // decoded
  std::string query;                    // raw
  std::vector<UriQueryOption> options;  // the query's, decoded
  std::string device;                   // the URI as passed, without a password
};

std::string CutAtNul(std::string text) {
  text.resize(strlen(text.c_str()));
  return text;
}

std::optional<SplitUri> Split(std::string_view uri) {
  if (uri.size() > INT_MAX / 2) return std::nullopt;
  const int size = static_cast<int>(uri.size()) + 256;
  std::string text(uri), scheme(size, '\0'), userpart(size, '\0'), host(size, '\0'),
      resource(size, '\0');
  SplitUri split;
  if (httpSeparateURI(HTTP_URI_CODING_MOST, text.c_str(), scheme.data(), size, userpart.data(),
                      size, host.data(), size, &split.port, resource.data(),
                      size) < HTTP_URI_STATUS_OK)
    return std::nullopt;
  split.host = CutAtNul(std::move(host));
  userpart = CutAtNul(std::move(userpart));
  resource = CutAtNul(std::move(resource));

  // The raw parts as libcups finds them: after "//", the user part up to the
  // first "@" before the first "/"; the host up to the next "/" or "?"; the
  // path up to the next "?"; then the query.
  size_t start = uri.find(':') + 1;
  size_t path_at = start;
  std::string_view raw_userinfo;
  size_t userinfo_at = std::string_view::npos;
  if (uri.substr(start, 2) == "//") {
    size_t host_at = start + 2;
    size_t at = uri.find('@', host_at);
    if (at < uri.find('/', host_at)) {
      raw_userinfo = uri.substr(host_at, at - host_at);
      userinfo_at = host_at;
      host_at = at + 1;
    }
    path_at = std::min(uri.find_first_of("/?", host_at), uri.size());
    // libcups cuts a host at an escaped NUL.
    if (!PercentDecode(uri.substr(host_at, path_at - host_at))) return std::nullopt;
  }
  size_t query_at = uri.find('?', path_at);
  if (query_at != std::string_view::npos) split.query = std::string(uri.substr(query_at + 1));
  std::string_view raw_path = uri.substr(path_at, std::min(query_at, uri.size()) - path_at);

  // Decoded here part by part; what libcups decoded must agree, or the two
  // splits differ and the URI is not trusted.
  auto decoded_userinfo = PercentDecode(raw_userinfo);
  auto decoded_path = PercentDecode(raw_path);
  if (!decoded_userinfo || !decoded_path || *decoded_userinfo != userpart) return std::nullopt;
  if (query_at != std::string_view::npos) {
    const std::string suffix = "?" + split.query;
    if (!resource.ends_with(suffix)) return std::nullopt;
    resource.resize(resource.size() - suffix.size());
  }
  // libcups gives "/" for a URI without a path.
  if (*decoded_path != resource && !(decoded_path->empty() && resource == "/")) return std::nullopt;
  auto options = SplitUriQuery(split.query);
  if (!options) return std::nullopt;
  split.options = std::move(*options);

  split.device = std::string(uri);
  if (!raw_userinfo.empty()) {
    split.has_user = true;
    size_t colon = raw_userinfo.find(':');
    std::string_view raw_user = raw_userinfo.substr(0, colon);
    split.user = *PercentDecode(raw_user);
    if (colon != std::string_view::npos) {
      split.password = *PercentDecode(raw_userinfo.substr(colon + 1));
      // Without a user the "@" goes too, unless another "@" would then
      // end a user part.
      std::string_view rest = uri.substr(userinfo_at + raw_userinfo.size() + 1);
      const bool keep_at = !raw_user.empty() || rest.find('@') < rest.find('/');
      split.device = std::string(uri.substr(0, userinfo_at)) + std::string(raw_user) +
                     (keep_at ? "@" : "") + std::string(rest);
    }
  }
  std::string_view path = raw_path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  split.raw_path = std::string(path);
  split.path = *PercentDecode(path);
  auto local = PercentDecode(uri.substr(start, std::min(query_at, uri.size()) - start));
  if (!local) return std::nullopt;
  split.local = std::move(*local);
  return split;
}

// The attributes one URI sets (a value) or clears (none), in order.
using Writes = std::vector<std::pair<const char*, std::optional<std::string>>>;

// The key that scrambles a URI password: the user name as it is stored.
std::string PasswordKey(const SplitUri& split) {
  if (!split.has_user || !IsNotBlank(split.user.c_str())) return "";
  return StorableText(split.user).value_or("");
}

std::optional<std::string> Scrambled(const SplitUri& split) {
  if (!split.password) return std::nullopt;
  return ScrambleValue(split.password->c_str(), PasswordKey(split).c_str());
}

std::optional<std::string> User(const SplitUri& split) {
  return split.has_user ? std::optional(split.user) : std::nullopt;
}

// The kind's attributes; false for a kind that is not known.
bool KindWrites(std::string_view uri, const SplitUri& split, Writes& writes,
                UriOptionTable& table) {
  // A local kind keeps its text as given, but never a password.
  auto after = [&](std::string_view scheme) { return split.device.substr(scheme.size()); };
  if (uri.starts_with("lpd:")) {
    writes = {{"connection", "lpd"}, {"lpd_host", split.host}, {"lpd_queue", split.path}};
    table = LpdUriOptions();
  } else if (uri.starts_with("smb:")) {
    // smb://[user[:password]@][workgroup/]server/share
    std::string_view raw = split.raw_path;
    size_t slash = raw.find('/');
    std::optional<std::string> workgroup, server = split.host, share = split.path;
    if (slash != std::string_view::npos) {
      workgroup = split.host;
      server = PercentDecode(raw.substr(0, slash));
      share = PercentDecode(raw.substr(slash + 1));
    }
    writes = {{"connection", "smb"},     {"smb_resource", share},
              {"smb_host", server},      {"smb_workgroup", workgroup},
              {"smb_user", User(split)}, {"smb_password", Scrambled(split)}};
  } else if (uri.starts_with("netware:")) {
    writes = {{"connection", "netware"},
              {"nw_server", split.host},
              {"nw_queue", split.path},
              {"nw_user", User(split)},
              {"nw_pass", split.password}};
  } else if (uri.starts_with("socket:")) {
    writes = {{"connection", "socket"},
              {"socket_host", split.host},
              {"socket_port", std::to_string(split.port)}};
    table = SocketUriOptions();
  } else if (uri.starts_with("ipp:") || uri.starts_with("http:")) {
    writes = {{"connection", "ipp"},        {"ipp_host", split.host},
              {"ipp_resource", split.path}, {"ipp_port", std::to_string(split.port)},
              {"ipp_user", User(split)},    {"ipp_password", Scrambled(split)}};
    table = IppUriOptions();
  } else if (uri.starts_with("serial:")) {
    if (split.has_user) return false;  // a serial line has no users
    writes = {{"connection", "serial"}, {"serial_device", split.local}};
    table = SerialUriOptions();
  } else if (uri.starts_with("file:")) {
    writes = {{"connection", "file"}, {"file_path", after("file:")}};
  } else if (uri.starts_with("parallel:")) {
    writes = {{"connection", "parallel"}, {"parallel_device", after("parallel:")}};
  } else if (uri.starts_with("usb:")) {
    writes = {{"connection", "usb"}, {"usb_device", after("usb:")}};
  } else {
    return false;
  }
  // The kind's host, device or file (the one the URI is built around) must
  // be there: without it no URI could be built back.
  static constexpr const char* kRequired[] = {"lpd_host",    "smb_host",        "nw_server",
                                              "socket_host", "ipp_host",        "serial_device",
                                              "file_path",   "parallel_device", "usb_device"};
  for (const auto& [name, value] : writes)
    for (const char* required : kRequired)
      if (strcmp(name, required) == 0 && !(value && IsNotBlank(value->c_str()))) return false;
  return true;
}

// The table's attributes in the order the query names them, then the
// removal of those it does not name.
void OptionWrites(const SplitUri& split, UriOptionTable table, Writes& writes) {
  if (table.empty()) return;
  std::vector<const char*> named;
  for (const auto& [key, value] : split.options) {
    for (const UriOptionRow& row : table) {
      if (strcasecmp(row.key, key.c_str()) == 0) {
        writes.emplace_back(row.attribute, value);
        named.push_back(row.attribute);
        break;
      }
    }
  }
  for (const UriOptionRow& row : table) {
    bool seen = false;
    for (const char* attribute : named) seen = seen || strcmp(attribute, row.attribute) == 0;
    if (!seen) {
      writes.emplace_back(row.attribute, std::nullopt);
      named.push_back(row.attribute);
    }
  }
}

}  // namespace

namespace {

// The attributes the URI would set, or none when it is not recognised or a
// value cannot be stored (then said once).
std::optional<Writes> PlanWrites(const char* uri) {
  std::string_view text(uri);
  auto split = Split(text);
  if (!split) return std::nullopt;
  Writes writes;
  UriOptionTable table;
  if (!KindWrites(text, *split, writes, table)) return std::nullopt;
  OptionWrites(*split, table, writes);
  writes.emplace_back("device", split->device);
  for (const auto& [name, value] : writes) {
    if (value && !StorableText(*value)) {
      ReportUnstorable(name);
      return std::nullopt;
    }
  }
  return writes;
}

constexpr const char* kKnownKinds[] = {"lpd:",  "smb:",    "netware:", "socket:",   "ipp:",
                                       "http:", "serial:", "file:",    "parallel:", "usb:"};

}  // namespace

int ParseDeviceURI(Printer* printer, const char* uri) {
  if (!printer || !printer->global_element || !uri) return 0;
  // Nothing is stored unless everything can be.
  std::optional<Writes> writes = PlanWrites(uri);
  if (!writes) return 0;
  for (const auto& [name, value] : *writes)
    SetPrinterAttr(printer, name, value ? value->c_str() : nullptr);
  return 1;
}

bool DeviceURIUnusable(const char* uri) {
  if (!uri) return true;
  std::string_view text(uri);
  for (const char* kind : kKnownKinds)
    if (text.starts_with(kind)) return !PlanWrites(uri);
  return false;  // a kind only the print system knows
}

}  // namespace lumivex
