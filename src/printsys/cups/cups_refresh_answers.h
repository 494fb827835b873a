// The refresh's requests and the merging of their answers into the queue
// model: what the server says, taken group by group, without a connection.
#pragma once

#include <cups/ipp.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "printsys/cups/cups_queue_model.h"

namespace lumivex {

// The requested attributes and operation attributes of each request, added
// to a request that has its charset and language already.
void AddGetPrintersAttributes(ipp_t* request);
void AddGetClassesAttributes(ipp_t* request);
void AddRemoteClassAttributes(ipp_t* request, const char* printer_uri);
// printer-uri names the queue ("ipp://host:port/printers/name", also for a
// class), or for every queue the server itself ("ipp://host:port/").
void AddGetJobsAttributes(ipp_t* request, const std::string& address, int port,
                          const CupsQueue* queue_or_none);

// The member names of a class whose members its own server lists, asked of
// that server by printer URI; none when it cannot be asked.
using RemoteMembersFn =
    std::function<std::optional<std::vector<std::string>>(const std::string& printer_uri)>;

// What one printer group of a CUPS-Get-Printers answer says, taken out of
// the answer so that a list read in pieces is merged once, whole.
struct CupsPrinterGroup {
  std::optional<std::string> name, state_message, info, location, device_uri, printer_uri;
  int state = kCupsPrinterIdle;
  int type = 0;
  std::optional<bool> accepting;
};
// The same of a CUPS-Get-Classes answer.
struct CupsClassGroup {
  std::optional<std::string> name, printer_uri, info, location;
  std::optional<std::vector<std::string>> members;
  int type = 0;
  int state = kCupsPrinterIdle;
  bool accepting = true;
};
std::vector<CupsPrinterGroup> PrinterGroups(ipp_t* answer);
std::vector<CupsClassGroup> ClassGroups(ipp_t* answer);

// Merges the whole list of printers into the printer list: printers it does
// not name any longer are released, after the configuration has let go of
// them.
void MergePrinters(CupsQueueModel& model, std::vector<CupsPrinterGroup> groups);
void MergePrinters(CupsQueueModel& model, ipp_t* answer);
// Merges the whole list of classes into the class list.
void MergeClasses(CupsQueueModel& model, std::vector<CupsClassGroup> groups,
                  const RemoteMembersFn& remote_members);
void MergeClasses(CupsQueueModel& model, ipp_t* answer, const RemoteMembersFn& remote_members);
// Adds the jobs of a Get-Jobs answer: all of them to the queue asked about,
// or each to the queue its job-printer-uri names. A job whose id is in
// `selected` comes back selected.
void AddJobs(CupsQueueModel& model, CupsQueue* queue_or_none, ipp_t* answer,
             const std::unordered_set<int>& selected);

// The member names of a class or printer answer (nameWithoutLanguage only).
std::optional<std::vector<std::string>> MemberNames(ipp_t* answer);

}  // namespace lumivex
