#include "printsys/cups/cups_refresh.h"

#include <cups/cups.h>
#include <strings.h>

#include <unordered_set>

#include "printsys/cups/cups_deadline.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_refresh_answers.h"
#include "printsys/print_system.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// A job list's answer whose status is not a success, unless it only says
// that there are no jobs ("not found", "gone").
void ReportJobsFailure(ipp_t* answer) {
  ipp_status_t status = ippGetStatusCode(answer);
  if (status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_GONE) return;
  Message("CUPS_BackEnd: get-jobs failed: %s\n", ippErrorString(status));
}

bool OutOfTime() {
  const CupsDeadline* deadline = CupsDeadline::Current();
  return deadline && deadline->Expired();
}

// A request that got no answer at all (an HTTP error, a connection lost
// mid-answer, an answer past its caps) failed as much as one refused: said
// so, unless the call ran out of time, which it says itself.
void ReportNoAnswer(const char* request) {
  if (OutOfTime()) return;
  Message("CUPS_BackEnd: %s failed: %s\n", request, CupsAnswerError(nullptr));
}

// Printers or classes asked for at once: a piece keeps the client
// library's text pool, whose upkeep grows with the square of the texts it
// holds, small, so a site of tens of thousands of queues is read in time
// that grows with the site.
constexpr int kPieceSize = 250;
// What one list may keep in all, its texts and its groups counted, however
// many pieces it comes in: a list of 250,000 queues.
constexpr long long kMaxListBytes = 64ll << 20;
constexpr long long kGroupBytes = 256;

long long KeptBytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }
long long KeptBytes(const std::vector<std::string>& members) {
  long long bytes = 0;
  for (const std::string& member : members) bytes += kGroupBytes / 8 + member.size();
  return bytes;
}
long long KeptBytes(const CupsPrinterGroup& g) {
  return kGroupBytes + KeptBytes(g.name) + KeptBytes(g.state_message) + KeptBytes(g.info) +
         KeptBytes(g.location) + KeptBytes(g.device_uri) + KeptBytes(g.printer_uri);
}
long long KeptBytes(const CupsClassGroup& g) {
  long long bytes = kGroupBytes + KeptBytes(g.name) + KeptBytes(g.printer_uri) +
                    KeptBytes(g.info) + KeptBytes(g.location);
  if (g.members) bytes += KeptBytes(*g.members);
  return bytes;
}

// False, said once, when a list keeps more than its cap.
bool WithinListCap(CupsRequestPort& port, long long kept) {
  if (kept <= kMaxListBytes) return true;
  Message(Translate("The list of queues of the CUPS server %s is larger than %lld bytes: it was "
                    "not read."),
          port.Address().c_str(), kMaxListBytes);
  return false;
}

bool SameName(const std::optional<std::string>& name, const std::string& asked) {
  return name && strcasecmp(name->c_str(), asked.c_str()) == 0;
}

// The whole list of one kind (CUPS-Get-Printers or CUPS-Get-Classes), asked
// for in pieces: each piece after the first starts at the last name of the
// one before, as the server sorts its queues, and the server says it is the
// last by giving fewer than asked for (a server that sends more pages
// nothing: that answer is the rest). "Not found" for the first piece is a
// server without queues of the kind. None when the list could not be read
// whole: a piece that failed in any way, or did not start where asked (the
// queues changed meanwhile), or a list past its cap.
template <class Group>
std::optional<std::vector<Group>> ReadWholeList(CupsRequestPort& port, http_t* http,
                                                ipp_op_t operation, const char* request_name,
                                                void (*add_attributes)(ipp_t*),
                                                std::vector<Group> (*groups_of)(ipp_t*)) {
  std::vector<Group> list;
  long long kept = 0;
  std::optional<std::string> from;
  for (;;) {
    IppRequest request = port.NewRequest(operation);
    add_attributes(request.get());
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", kPieceSize);
    if (from)
      ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "first-printer-name", nullptr,
                   from->c_str());
    IppRequest answer = port.Send(http, std::move(request), "/");
    if (!answer) {
      ReportNoAnswer(request_name);
      return std::nullopt;
    }
    if (!CupsAnswerOk(answer.get())) {
      // "Not found" is a server without queues of the kind; but a piece
      // that starts at a queue still there always holds it.
      const ipp_status_t status = ippGetStatusCode(answer.get());
      if (status == IPP_STATUS_ERROR_NOT_FOUND && !from) return list;
      Message("CUPS_BackEnd: %s failed: %s\n", request_name, ippErrorString(status));
      return std::nullopt;
    }
    std::vector<Group> piece = groups_of(answer.get());
    // Freed now, on the call's time: the pool stays as small as a piece.
    answer.reset();
    const size_t given = piece.size();
    auto first = piece.begin();
    if (from) {
      if (piece.empty() || !SameName(piece.front().name, *from)) {
        Message(Translate("The queues of the CUPS server %s changed while they were read: the "
                          "list was not taken."),
                port.Address().c_str());
        return std::nullopt;
      }
      ++first;
    }
    for (auto it = first; it != piece.end(); ++it) {
      kept += KeptBytes(*it);
      if (!WithinListCap(port, kept)) return std::nullopt;
      list.push_back(std::move(*it));
    }
    if (given != static_cast<size_t>(kPieceSize)) return list;
    // A full piece brought at least one queue beyond where it started; the
    // next starts at the last, which must have a name to be asked for. The
    // answer was a success: the fault is the server's, not its status.
    if (!list.back().name) {
      Message("CUPS_BackEnd: %s failed: %s\n", request_name,
              ippErrorString(IPP_STATUS_ERROR_INTERNAL));
      return std::nullopt;
    }
    from = list.back().name;
  }
}

std::optional<std::vector<std::string>> AskRemoteMembers(CupsRequestPort& port,
                                                         const std::string& uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int remote_port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof(scheme), user, sizeof(user),
                      host, sizeof(host), &remote_port, resource,
                      sizeof(resource)) < HTTP_URI_STATUS_OK)
    return std::nullopt;
  if (PrintSystemFailed()) return std::nullopt;
  HttpConnection http = port.ConnectTo(host, remote_port);
  if (!http) return std::nullopt;
  IppRequest request = port.NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  AddRemoteClassAttributes(request.get(), uri.c_str());
  IppRequest answer = port.Send(http.get(), std::move(request), "/");
  if (!answer) return std::nullopt;
  // Whatever the status: the members are what the answer names.
  return MemberNames(answer.get());
}

// The members of each class whose own server lists them, asked of it: they
// are kept with the list and count against its cap, however many classes a
// server names and however many members their servers give. False past the
// cap.
bool AskRemoteMembers(CupsRequestPort& port, std::vector<CupsClassGroup>& classes) {
  long long kept = 0;
  for (const CupsClassGroup& g : classes) kept += KeptBytes(g);
  for (CupsClassGroup& g : classes) {
    // A group without a name changes nothing: its server is not asked either.
    if (!g.name || g.members || !g.printer_uri) continue;
    g.members = AskRemoteMembers(port, *g.printer_uri);
    if (g.members && !WithinListCap(port, kept += KeptBytes(*g.members))) return false;
  }
  return true;
}

}  // namespace

CupsDriverPort::CupsDriverPort(CupsDriver& driver)
    : driver_(driver), address_(driver.settings().address.value_or("")) {}
int CupsDriverPort::Port() { return driver_.settings().port; }
HttpConnection CupsDriverPort::Connect() { return driver_.Connect(); }
HttpConnection CupsDriverPort::ConnectTo(const char* host, int port) {
  return driver_.ConnectTo(host, port);
}
IppRequest CupsDriverPort::NewRequest(ipp_op_t operation) { return driver_.NewRequest(operation); }
IppRequest CupsDriverPort::Send(http_t* http, IppRequest request, const char* resource) {
  return std::move(driver_.Send(http, std::move(request), resource, nullptr).response);
}
void CupsDriverPort::ConnectionFailed() { driver_.ConnectionFailed(); }

bool CupsAnswerOk(ipp_t* answer) {
  return answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
}

const char* CupsAnswerError(ipp_t* answer) {
  // Our own request loop keeps the outcome of a request that got no answer.
  return ippErrorString(answer ? ippGetStatusCode(answer) : GetCupsGlobals().last_error);
}

int CupsBackEnd(CupsQueueModel& model, CupsRequestPort& port) {
  if (PrintSystemFailed()) return 0;
  // Only lists read whole in this refresh tell which queues are gone.
  SetQueueListKnown(0);
  HttpConnection http = port.Connect();
  if (!http) {
    port.ConnectionFailed();
    return 0;
  }
  auto in_time = [&port]() {
    if (!OutOfTime()) return true;
    CupsDeadline::Current()->ReportExpired(port.Address().c_str());
    return false;
  };
  int result = 0;
  std::optional<std::vector<CupsPrinterGroup>> printers =
      ReadWholeList(port, http.get(), IPP_OP_CUPS_GET_PRINTERS, "get-printers",
                    &AddGetPrintersAttributes, &PrinterGroups);
  if (printers && in_time()) {
    MergePrinters(model, std::move(*printers));
    result = 1;
  }
  // A server that did not answer in time has been noted as failing: asking
  // it again would only hold the caller as long once more.
  if (PrintSystemFailed()) return result;
  std::optional<std::vector<CupsClassGroup>> classes =
      ReadWholeList(port, http.get(), IPP_OP_CUPS_GET_CLASSES, "get-classes",
                    &AddGetClassesAttributes, &ClassGroups);
  if (!classes || !AskRemoteMembers(port, *classes) || !in_time()) return result;
  MergeClasses(model, std::move(*classes), nullptr);
  if (result && !PrintSystemFailed()) SetQueueListKnown(1);
  return result;
}

void CupsReadJobs(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* queue_or_none) {
  if (PrintSystemFailed()) return;
  SelectedJobIds saved;
  if (queue_or_none)
    FreeCupsJobs(*queue_or_none, &saved);
  else
    model.ForEachQueue([&saved](CupsQueue& queue) { FreeCupsJobs(queue, &saved); });
  HttpConnection http = port.Connect();
  if (!http) {
    port.ConnectionFailed();
    return;
  }
  IppRequest request = port.NewRequest(IPP_OP_GET_JOBS);
  AddGetJobsAttributes(request.get(), port.Address(), port.Port(), queue_or_none);
  IppRequest answer = port.Send(http.get(), std::move(request), "/");
  if (!answer) return;
  if (!CupsAnswerOk(answer.get())) {
    ReportJobsFailure(answer.get());
    return;
  }
  AddJobs(model, queue_or_none, answer.get(), std::unordered_set<int>(saved.begin(), saved.end()));
}

int CupsDriver::ReadQueues() {
  Operation operation(*this);
  CupsDriverPort port(*this);
  return CupsBackEnd(queues_, port);
}

void CupsDriver::ReadJobs(Queue* queue_or_none) {
  Operation operation(*this);
  CupsDriverPort port(*this);
  CupsReadJobs(queues_, port, AsCups(queue_or_none));
}

void CupsDriver::FreeQueues() {
  queues_.FreeAll();
  // Empty lists say nothing of which queues the server has.
  SetQueueListKnown(0);
}

}  // namespace lumivex
