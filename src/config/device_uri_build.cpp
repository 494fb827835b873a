// Device URIs built back from a printer's connection attributes.
#include <string_view>

#include "config/printer.h"
#include "config/printer_attributes.h"
#include "config/scramble.h"
#include "config/xml_doc.h"
#include "runtime/text.h"
#include "runtime/uri_escape.h"

namespace lumivex {

namespace {

// An attribute's value; "" when it is unset or blank.
std::string Attr(Printer* printer, const char* name) {
  auto value = GetPrinterAttr(printer, name);
  return value && IsNotBlank(value->c_str()) ? std::move(*value) : std::string();
}

// "user[:password]@", or "" without either.
std::string Credentials(const std::string& user, const std::string& password, bool omit_password) {
  const bool with_password = !password.empty() && !omit_password;
  if (user.empty() && !with_password) return "";
  std::string text = PercentEncode(user, uri_part::kUser);
  if (with_password) {
    text += ':';
    text += PercentEncode(password, uri_part::kPassword);
  }
  return text + "@";
}

// A scrambled password back, keyed by the user name.
std::string Password(Printer* printer, const char* attribute, const std::string& user) {
  std::string scrambled = Attr(printer, attribute);
  if (scrambled.empty()) return "";
  return UnscrambleValue(scrambled.c_str(), user.c_str()).value_or("");
}

// The kind's options in table order; an attribute that a row already wrote
// is not written again.
std::string Query(Printer* printer, UriOptionTable table) {
  std::string query;
  for (size_t i = 0; i < table.size(); ++i) {
    bool written = false;
    for (size_t j = 0; j < i; ++j)
      written = written || std::string_view(table[j].attribute) == table[i].attribute;
    if (!written) AppendURIOption(printer, query, table[i].attribute, table[i].key);
  }
  return query;
}

// ":port", or "" for none (or the default one given).
std::string PortPart(const std::string& port, std::string_view default_port = {}) {
  std::string part;
  if (port.empty() || port == default_port) return part;
  part += ':';
  part += PercentEncode(port, "");
  return part;
}

std::string Path(const std::string& path) { return PercentEncode(path, uri_part::kPath); }

std::optional<std::string> BuildSmb(Printer* printer, bool omit_password) {
  std::string host = Attr(printer, "smb_host");
  if (host.empty()) return std::nullopt;
  std::string user = Attr(printer, "smb_user");
  std::string workgroup = Attr(printer, "smb_workgroup");
  std::string uri =
      "smb://" + Credentials(user, Password(printer, "smb_password", user), omit_password);
  // The share keeps its "/" only after a workgroup: without one, the first
  // "/" of the path would make the server a workgroup.
  std::string share = Attr(printer, "smb_resource");
  if (workgroup.empty())
    return uri + EncodeHost(host) + "/" + PercentEncode(share, uri_part::kSegment);
  return uri + EncodeHost(workgroup) + "/" + PercentEncode(host, uri_part::kSegment) + "/" +
         Path(share);
}

std::optional<std::string> BuildIpp(Printer* printer, bool omit_password) {
  std::string host = Attr(printer, "ipp_host");
  if (host.empty()) return std::nullopt;
  std::string user = Attr(printer, "ipp_user");
  std::string port = Attr(printer, "ipp_port");
  return "ipp://" + Credentials(user, Password(printer, "ipp_password", user), omit_password) +
         EncodeHost(host) + PortPart(port, "631") + "/" + Path(Attr(printer, "ipp_resource")) +
         Query(printer, IppUriOptions());
}

// A local device or file: the text after the scheme as it was given.
std::optional<std::string> BuildLocal(Printer* printer, const char* scheme, const char* attribute) {
  auto value = GetPrinterAttr(printer, attribute);
  if (!value || !IsNotBlank(value->c_str())) return std::nullopt;
  return scheme + *value;
}

}  // namespace

std::optional<std::string> BuildDeviceURI(Printer* printer, bool omit_password) {
  const std::string kind = Attr(printer, "connection");
  if (kind == "socket") {
    std::string host = Attr(printer, "socket_host");
    if (host.empty()) return std::nullopt;
    std::string port = Attr(printer, "socket_port");
    return "socket://" + EncodeHost(host) + PortPart(port) + "/" +
           Query(printer, SocketUriOptions());
  }
  if (kind == "lpd") {
    std::string host = Attr(printer, "lpd_host");
    if (host.empty()) return std::nullopt;
    return "lpd://" + EncodeHost(host) + "/" + Path(Attr(printer, "lpd_queue")) +
           Query(printer, LpdUriOptions());
  }
  if (kind == "smb") return BuildSmb(printer, omit_password);
  if (kind == "netware") {
    std::string server = Attr(printer, "nw_server");
    if (server.empty()) return std::nullopt;
    return "netware://" +
           Credentials(Attr(printer, "nw_user"), Attr(printer, "nw_pass"), omit_password) +
           EncodeHost(server) + "/" + Path(Attr(printer, "nw_queue"));
  }
  if (kind == "ipp") return BuildIpp(printer, omit_password);
  if (kind == "serial") {
    std::string device = Attr(printer, "serial_device");
    if (device.empty()) return std::nullopt;
    // A device path that starts with "//" must not read as a host.
    std::string path = Path(device);
    if (path.starts_with("//")) path.replace(1, 1, "%2F");
    return "serial:" + path + Query(printer, SerialUriOptions());
  }
  if (kind == "parallel") return BuildLocal(printer, "parallel:", "parallel_device");
  if (kind == "usb") return BuildLocal(printer, "usb:", "usb_device");
  if (kind == "file") return BuildLocal(printer, "file:", "file_path");
  return std::nullopt;
}

std::optional<std::string> ImportedDeviceURI(xmlNodePtr element) {
  auto device = XmlProp(element, "device");
  if (!device || !IsNotBlank(device->c_str())) return device;
  Printer exported;
  exported.global_element = element;
  auto with_password = BuildDeviceURI(&exported, false);
  auto without_password = BuildDeviceURI(&exported, true);
  if (with_password && with_password != without_password) return with_password;
  return device;
}

}  // namespace lumivex
