#include "printsys/cups/cups_refresh.h"

#include <cups/cups.h>

#include <unordered_set>

#include "printsys/cups/cups_deadline.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_refresh_answers.h"
#include "printsys/print_system.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// An answer whose status is not a success, unless it only says that there
// is nothing of the kind asked for.
bool ReportFailure(ipp_t* answer, const char* request, bool gone_is_empty) {
  ipp_status_t status = ippGetStatusCode(answer);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return false;
  if (gone_is_empty && status == IPP_STATUS_ERROR_GONE) return false;
  Message("CUPS_BackEnd: %s failed: %s\n", request, ippErrorString(status));
  return true;
}

// What a list request's answer gives to merge: the answer on success, an
// empty list when the server has nothing of the kind ("not found", also
// what an empty server says), none after a failure, which is reported.
IppRequest Listing(IppRequest answer, const char* request) {
  if (!answer) return nullptr;
  if (CupsAnswerOk(answer.get())) return answer;
  if (ReportFailure(answer.get(), request, false)) return nullptr;
  return IppRequest(ippNew());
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
  HttpConnection http = port.Connect();
  if (!http) {
    port.ConnectionFailed();
    return 0;
  }
  int result = 0;
  IppRequest request = port.NewRequest(IPP_OP_CUPS_GET_PRINTERS);
  AddGetPrintersAttributes(request.get());
  if (IppRequest list = Listing(port.Send(http.get(), std::move(request), "/"), "get-printers")) {
    // Taking in a long list is the caller's work, not the server's time.
    CupsDeadline::Pause pause;
    MergePrinters(model, list.get());
    list.reset();
    result = 1;
  }
  // A server that did not answer in time has been noted as failing: asking
  // it again would only hold the caller as long once more.
  if (PrintSystemFailed()) return result;
  request = port.NewRequest(IPP_OP_CUPS_GET_CLASSES);
  AddGetClassesAttributes(request.get());
  if (IppRequest list = Listing(port.Send(http.get(), std::move(request), "/"), "get-classes"))
    MergeClasses(model, list.get(),
                 [&port](const std::string& uri) { return AskRemoteMembers(port, uri); });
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
    ReportFailure(answer.get(), "get-jobs", true);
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

void CupsDriver::FreeQueues() { queues_.FreeAll(); }

}  // namespace lumivex
