// Creating and deleting queues on the CUPS server.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_queue_admin.h"
#include "printsys/print_system_host.h"
#include "printsys/printconf/printconf.h"
#include "runtime/cups_globals.h"
#include "runtime/settings.h"

namespace lumivex {

namespace {

// A stored PPD path is relative to the install directory, as the
// configuration keeps it; the server needs the file itself.
std::string PpdFileOf(const char* path) {
  if (*path == '/') return path;
  return InstallPath(path).value_or(path);
}

void AddText(ipp_t* request, const char* name, const char* value) {
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, name, nullptr, value ? value : "");
}

}  // namespace

Queue* CupsDriver::AddQueue(const char* name, const char* info, const char* device_uri,
                            const char* location, const char* ppd_path, const char*, int, int) {
  Operation operation(*this);
  HttpConnection http = Connect();
  if (!http || !name || !device_uri) return nullptr;
  const std::string uri = PrinterUri(name);
  const std::string device = *device_uri == '/' ? std::string("file:") + device_uri : device_uri;
  IppRequest request = NewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ipp_t* r = request.get();
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", kCupsPrinterIdle);
  ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  AddText(r, "printer-info", info);
  AddText(r, "printer-location", location);
  ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device.c_str());

  Fd body;
  if (ppd_path && *ppd_path) {
    // The file goes as it is (the server unpacks gzip), and only whole: a
    // cut one would become the queue's PPD, or replace the one it has.
    WholePpd ppd = CupsOpenWholePpd(PpdFileOf(ppd_path).c_str());
    if (ppd.cut) return nullptr;
    body = std::move(ppd.fd);
    // Nothing is sent without the PPD the queue was asked for.
    if (!body) {
      SetCupsError(IPP_STATUS_ERROR_NOT_FOUND, std::strerror(errno));
      request.reset();
    }
  }
  if (!Send(http.get(), std::move(request), "/admin/", "add-printer failed: %s\n", body.get()).ok())
    return nullptr;

  auto queue = std::make_unique<CupsQueue>();
  queue->name = name;
  if (info) queue->info = info;
  if (location) queue->location = location;
  queue->device_uri = device;
  queue->printer_uri = uri;
  queue->flags = kCupsAccepting;
  return queues_.printers.PushFront(std::move(queue));
}

int CupsDriver::DeleteQueue(Queue* queue) {
  Operation operation(*this);
  CupsQueue* record = AsCups(queue);
  if (!record || !queues_.IsValid(record)) return 0;
  HttpConnection http = Connect();
  if (!http) return 0;
  const std::string uri = record->printer_uri.value_or(PrinterUri(record->name.c_str()));
  IppRequest request = NewRequest(IPP_OP_CUPS_DELETE_PRINTER);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  if (!Send(http.get(), std::move(request), "/admin/", "delete-printer failed: %s\n").ok())
    return 0;
  // Only now: a queue the server kept keeps its printconf entry too.
  PrintconfRemoveQueue(record);

  std::vector<const CupsQueue*> emptied;
  for (auto& klass : queues_.classes) {
    auto member = std::find(klass->members.begin(), klass->members.end(), record->name);
    if (member == klass->members.end()) continue;
    klass->members.erase(member);
    klass->member_cursor = 0;
    if (klass->members.empty()) emptied.push_back(klass.get());
  }
  PrintSystemHost& host = CurrentPrintSystemHost();
  for (const CupsQueue* klass : emptied) {
    host.QueueGoingAway(klass);
    queues_.classes.Take(klass);
  }
  if (queues_.printers.Contains(record)) {
    host.QueueGoingAway(record);
    queues_.printers.Take(record);
  }
  return 1;
}

}  // namespace lumivex
