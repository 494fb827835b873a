// The member-uris of a class request, formed from the class's member names
// and the queue model.
#pragma once

#include <string>
#include <vector>

#include "printsys/cups/cups_queue_model.h"

namespace lumivex {

// "ipp://address:port/printers/name" or ".../classes/name", the name
// percent-escaped.
std::string CupsPrinterUri(const std::string& address, int port, const std::string& name);
std::string CupsClassUri(const std::string& address, int port, const std::string& name);

// The URIs of the class's members in member-list order (the stored printer
// URI of each member's record; for a name no record bears, the URI the
// settings form for it), leaving out members named exactly `left_out`, then
// the URI of `added` when one is given.
std::vector<std::string> MemberUris(const CupsQueueModel& model, const CupsQueue& klass,
                                    const std::string& address, int port, const char* added,
                                    const char* left_out);

}  // namespace lumivex
