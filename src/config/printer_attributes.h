// Attributes of a printer's configuration element: how the printer is
// reached (`connection` and the attributes of each kind), device URIs parsed
// into them and built back from them, and the queries built on them.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <span>
#include <string>

namespace lumivex {

struct Printer;

// A copy of an attribute of the printer's global `printer` element; none
// without printer, element or attribute.
std::optional<std::string> GetPrinterAttr(Printer* printer, const char* name);

// Sets an attribute of the printer's element (stored as UTF-8). A value that
// is none or blank (empty or white space only) removes the attribute, so that
// no stale value outlives the one that cleared it. 1 when the element
// changed; 0 without printer or element, when there was nothing to remove, or
// when the value cannot be stored (reported).
int SetPrinterAttr(Printer* printer, const char* name, const char* value);

// One row of a URI option table: the attribute and its URI key (matched
// without regard to case). A later row for an attribute already named is
// read as the same option but never written.
struct UriOptionRow {
  const char* attribute;
  const char* key;
};
using UriOptionTable = std::span<const UriOptionRow>;

UriOptionTable LpdUriOptions();
UriOptionTable SocketUriOptions();
UriOptionTable IppUriOptions();
UriOptionTable SerialUriOptions();

// Parses a device URI into the printer's attributes: 1 when it was
// recognised and stored, else 0 with nothing changed. Values are
// percent-decoded; the `device` attribute (and the text that a local kind
// stores) keeps the URI as passed, without a password.
int ParseDeviceURI(Printer* printer, const char* uri);
// Whether the URI names a kind of ours that ParseDeviceURI would refuse: a
// printer made from it would keep no connection. Kinds only the print system
// knows (CUPS backends) are not judged.
bool DeviceURIUnusable(const char* uri);

// Stores the options of a URI query ("key=value", separated by "&" or "+",
// percent-decoded) that the table knows; others are ignored. A query with a
// malformed escape stores nothing.
void ParseURIOptions(Printer* printer, const char* options, UriOptionTable table);

// The device URI from the attributes, values percent-encoded, so that a URI
// parsed and built again reads the same; none without `connection`, for an
// unknown kind or without the kind's host or device. omit_password leaves
// every password out.
std::optional<std::string> BuildDeviceURI(Printer* printer, bool omit_password);

// The device URI to create a printer from an exported `printer` element
// with: its `device`, or the URI built from its attributes when they keep a
// password that `device` leaves out. none without `device`.
std::optional<std::string> ImportedDeviceURI(xmlNodePtr element);

// Appends "?key=value" (or "&key=value" after the first) to a query when the
// attribute is set; the value percent-encoded.
void AppendURIOption(Printer* printer, std::string& query, const char* attribute, const char* key);

// A translated description of the connection kind, else the driver's text
// for the printer's queue; borrowed.
const char* ConnectionDescription(Printer* printer);
// The local device or file of the printer, else the driver's device of its
// queue.
std::optional<std::string> LocalDevicePath(Printer* printer);
// The host that the printer's connection reaches; for SMB the address that
// the `nmblookup` global option's program finds (remembered in the queue).
std::optional<std::string> RemoteHost(Printer* printer);
// The queue option that remembers the looked-up SMB address; never stored.
inline constexpr const char* kSmbAddressOption = "lumivex-smb-address";

// For tests: the seconds after which a hanging name lookup is ended (30).
void SetNameLookupTimeoutForTesting(int seconds);

}  // namespace lumivex
