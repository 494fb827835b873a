// The option tables of device URIs and their query strings.
#include <strings.h>

#include "config/printer_attributes.h"
#include "runtime/text.h"
#include "runtime/uri_escape.h"

namespace lumivex {

namespace {

constexpr UriOptionRow kLpdRows[] = {
    {"lpd_banner", "banner"},
    {"lpd_contimeout", "contimeout"},
    {"lpd_timeout", "timeout"},
    {"lpd_format", "format"},
    {"lpd_order", "order"},
    {"lpd_reserve", "reserve"},
    {"lpd_sanitize", "sanitize_title"},
    {"lpd_manual_copies", "manual_copies"},
};
constexpr UriOptionRow kSocketRows[] = {
    {"socket_waiteof", "waiteof"},
    {"socket_contimeout", "contimeout"},
};
// "waitprinter" is read as "waitjob" and never written.
constexpr UriOptionRow kIppRows[] = {
    {"ipp_compression", "compression"}, {"ipp_encryption", "encryption"},
    {"ipp_version", "version"},         {"ipp_waitjob", "waitjob"},
    {"ipp_waitjob", "waitprinter"},
};
constexpr UriOptionRow kSerialRows[] = {
    {"serial_baud", "baud"},
    {"serial_bits", "bits"},
    {"serial_parity", "parity"},
    {"serial_flow", "flow"},
};

}  // namespace

UriOptionTable LpdUriOptions() { return kLpdRows; }
UriOptionTable SocketUriOptions() { return kSocketRows; }
UriOptionTable IppUriOptions() { return kIppRows; }
UriOptionTable SerialUriOptions() { return kSerialRows; }

void ParseURIOptions(Printer* printer, const char* options, UriOptionTable table) {
  if (!options || table.empty()) return;
  auto parsed = SplitUriQuery(options);
  if (!parsed) return;
  for (const auto& [key, value] : *parsed) {
    for (const UriOptionRow& row : table) {
      if (strcasecmp(row.key, key.c_str()) == 0) {
        SetPrinterAttr(printer, row.attribute, value.c_str());
        break;
      }
    }
  }
}

void AppendURIOption(Printer* printer, std::string& query, const char* attribute, const char* key) {
  auto value = GetPrinterAttr(printer, attribute);
  if (!value || !IsNotBlank(value->c_str())) return;
  query += query.empty() ? '?' : '&';
  query += key;
  query += '=';
  query += PercentEncode(*value, uri_part::kQueryValue);
}

}  // namespace lumivex
