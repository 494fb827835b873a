#include "printsys/cups/cups_class_members.h"

#include "runtime/uri_escape.h"

namespace lumivex {

// A server's queue name may hold any byte but NUL: "%", "#", blanks, bytes
// that are not UTF-8.
std::string CupsPrinterUri(const std::string& address, int port, const std::string& name) {
  return "ipp://" + address + ":" + std::to_string(port) + "/printers/" +
         PercentEncode(name, uri_part::kSegment);
}

std::string CupsClassUri(const std::string& address, int port, const std::string& name) {
  return "ipp://" + address + ":" + std::to_string(port) + "/classes/" +
         PercentEncode(name, uri_part::kSegment);
}

std::vector<std::string> MemberUris(const CupsQueueModel& model, const CupsQueue& klass,
                                    const std::string& address, int port, const char* added,
                                    const char* left_out) {
  std::vector<std::string> uris;
  for (const std::string& member : klass.members) {
    if (left_out && member == left_out) continue;
    // A member the model does not know (yet) is kept by the URI its name
    // gives, rather than silently dropped from the class.
    const CupsQueue* record = model.FindQueue(member.c_str());
    if (record && record->printer_uri)
      uris.push_back(*record->printer_uri);
    else
      uris.push_back(CupsPrinterUri(address, port, member));
  }
  if (added) uris.push_back(CupsPrinterUri(address, port, added));
  return uris;
}

}  // namespace lumivex
