#include "printsys/cups/cups_classes.h"

#include <algorithm>
#include <memory>

#include "printsys/cups/cups_class_members.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/print_system_host.h"
#include "runtime/messages.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

bool IsMember(const CupsQueue& klass, const std::string& name) {
  return std::find(klass.members.begin(), klass.members.end(), name) != klass.members.end();
}

void AddUris(ipp_t* request, const std::vector<std::string>& uris) {
  std::vector<const char*> values;
  for (const std::string& uri : uris) values.push_back(uri.c_str());
  ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_URI, "member-uris",
                static_cast<int>(values.size()), nullptr, values.data());
}

// Sends a class request to "/admin/"; reports a failure with `what`.
bool SendClassRequest(CupsRequestPort& port, http_t* http, IppRequest request, const char* what) {
  IppRequest answer = port.Send(http, std::move(request), "/admin/");
  if (CupsAnswerOk(answer.get())) return true;
  Message("%s failed: %s", what, CupsAnswerError(answer.get()));
  return false;
}

IppRequest ClassRequest(CupsRequestPort& port, ipp_op_t operation, const std::string& name) {
  IppRequest request = port.NewRequest(operation);
  std::string uri = CupsClassUri(port.Address(), port.Port(), name);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  return request;
}

// The walk goes on from the cursor to the first member that names a queue.
CupsQueue* ResolveFromCursor(const CupsQueueModel& model, CupsQueue* klass) {
  for (; klass->member_cursor < klass->members.size(); ++klass->member_cursor)
    if (CupsQueue* queue = model.FindQueue(klass->members[klass->member_cursor].c_str()))
      return queue;
  return nullptr;
}

}  // namespace

CupsQueue* CupsCreateClass(CupsQueueModel& model, CupsRequestPort& port, const char* name,
                           const char* info, const char* location, CupsQueue* printer) {
  if (!name || !printer) return nullptr;
  CupsQueue* klass = model.FindClass(name);
  if (klass && !klass->IsClass()) {
    Message(Translate("Error: '%s' is not a class."), name);
    return nullptr;
  }
  std::unique_ptr<CupsQueue> fresh;
  if (klass) {
    klass->info = info ? std::optional<std::string>(info) : std::nullopt;
    klass->location = location ? std::optional<std::string>(location) : std::nullopt;
  } else {
    fresh = std::make_unique<CupsQueue>();
    fresh->name = name;
    fresh->flags = kCupsAccepting | kCupsClass;
    if (info) fresh->info = info;
    if (location) fresh->location = location;
    fresh->printer_uri = CupsClassUri(port.Address(), port.Port(), name);
    klass = fresh.get();
  }
  HttpConnection http = port.Connect();
  if (!http) return nullptr;
  bool already = IsMember(*klass, printer->name);
  IppRequest request = port.NewRequest(IPP_OP_CUPS_ADD_MODIFY_CLASS);
  ipp_t* r = request.get();
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               klass->printer_uri->c_str());
  if (IsNotBlank(info))
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, info);
  if (IsNotBlank(location))
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, location);
  ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", kCupsPrinterIdle);
  AddUris(r, MemberUris(model, *klass, port.Address(), port.Port(),
                        already ? nullptr : printer->name.c_str(), nullptr));
  if (!SendClassRequest(port, http.get(), std::move(request), "add-class")) return nullptr;
  if (fresh) klass = model.classes.PushFront(std::move(fresh));
  if (!already) {
    klass->members.insert(klass->members.begin(), printer->name);
    klass->member_cursor = 0;
  }
  return klass;
}

int CupsAddMember(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* klass,
                  CupsQueue* printer) {
  if (!klass || !klass->IsClass() || !printer) return 0;
  if (IsMember(*klass, printer->name)) return 1;
  HttpConnection http = port.Connect();
  if (!http) return 0;
  IppRequest request = ClassRequest(port, IPP_OP_CUPS_ADD_MODIFY_CLASS, klass->name);
  AddUris(request.get(),
          MemberUris(model, *klass, port.Address(), port.Port(), printer->name.c_str(), nullptr));
  if (!SendClassRequest(port, http.get(), std::move(request), "add-class")) return 0;
  klass->members.insert(klass->members.begin(), printer->name);
  klass->member_cursor = 0;
  return 1;
}

int CupsRemoveMember(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* klass,
                     CupsQueue* printer) {
  if (!klass || !klass->IsClass() || !printer || klass->members.empty()) return 0;
  if (!IsMember(*klass, printer->name)) return 0;
  HttpConnection http = port.Connect();
  if (!http) return 0;
  std::vector<std::string> rest =
      MemberUris(model, *klass, port.Address(), port.Port(), nullptr, printer->name.c_str());
  if (rest.empty()) {
    IppRequest request = ClassRequest(port, IPP_OP_CUPS_DELETE_CLASS, klass->name);
    if (!SendClassRequest(port, http.get(), std::move(request), "add/delete-class")) return 0;
  } else {
    IppRequest request = ClassRequest(port, IPP_OP_CUPS_ADD_MODIFY_CLASS, klass->name);
    AddUris(request.get(), rest);
    if (!SendClassRequest(port, http.get(), std::move(request), "add-class")) return 0;
  }
  std::erase(klass->members, printer->name);
  klass->member_cursor = 0;
  return 1;
}

int CupsDeleteClass(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* klass) {
  if (!klass || !klass->IsClass()) return 0;
  HttpConnection http = port.Connect();
  if (!http) return 0;
  IppRequest request = ClassRequest(port, IPP_OP_CUPS_DELETE_CLASS, klass->name);
  if (!SendClassRequest(port, http.get(), std::move(request), "add/delete-class")) return 0;
  if (model.classes.Contains(klass)) {
    CurrentPrintSystemHost().QueueGoingAway(klass);
    model.classes.Take(klass);
  }
  return 1;
}

CupsQueue* CupsFirstMember(const CupsQueueModel& model, CupsQueue* klass) {
  if (!klass || !klass->IsClass()) return nullptr;
  klass->member_cursor = 0;
  return ResolveFromCursor(model, klass);
}

CupsQueue* CupsNextMember(const CupsQueueModel& model, CupsQueue* klass) {
  if (!klass || !klass->IsClass() || klass->member_cursor >= klass->members.size()) return nullptr;
  ++klass->member_cursor;
  return ResolveFromCursor(model, klass);
}

CupsQueue* CupsFindMember(const CupsQueueModel& model, CupsQueue* klass, const char* name) {
  if (!klass || !klass->IsClass() || !name || !IsMember(*klass, name)) return nullptr;
  return model.FindQueue(name);
}

Queue* CupsDriver::FirstMember(Queue* klass) { return CupsFirstMember(queues_, AsCups(klass)); }
Queue* CupsDriver::NextMember(Queue* klass) { return CupsNextMember(queues_, AsCups(klass)); }

int CupsDriver::CountMembers(Queue* klass) {
  CupsQueue* queue = AsCups(klass);
  return queue && queue->IsClass() ? queue->MemberCount() : 0;
}

Queue* CupsDriver::FindMember(Queue* klass, const char* name) {
  return CupsFindMember(queues_, AsCups(klass), name);
}

int CupsDriver::AddMember(Queue* klass, Queue* queue) {
  Operation operation(*this);
  CupsDriverPort port(*this);
  return CupsAddMember(queues_, port, AsCups(klass), AsCups(queue));
}

int CupsDriver::RemoveMember(Queue* klass, Queue* queue) {
  Operation operation(*this);
  CupsDriverPort port(*this);
  return CupsRemoveMember(queues_, port, AsCups(klass), AsCups(queue));
}

Queue* CupsDriver::CreateClass(const char* name, const char* info, const char* location,
                               Queue* queue) {
  Operation operation(*this);
  CupsDriverPort port(*this);
  return CupsCreateClass(queues_, port, name, info, location, AsCups(queue));
}

int CupsDriver::DeleteClass(Queue* klass) {
  Operation operation(*this);
  CupsDriverPort port(*this);
  return CupsDeleteClass(queues_, port, AsCups(klass));
}

}  // namespace lumivex
