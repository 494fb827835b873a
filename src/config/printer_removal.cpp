// Records and elements that go: orphaned elements, queues that left the
// print system, deleted printers.
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "config/config_documents.h"
#include "config/printer.h"
#include "config/printer_binding.h"
#include "config/printer_lifecycle.h"
#include "config/xml_doc.h"
#include "printsys/print_system.h"
#include "runtime/messages.h"
#include "runtime/settings.h"

namespace lumivex {

namespace {

// Missing means not there: a file that cannot be reached for another reason
// (permissions) is not, nor is a relative path while no install directory
// is known to read it under.
bool PpdIsMissing(const std::string& stored) {
  std::optional<std::string> path =
      stored.starts_with('/') ? std::optional<std::string>(stored) : InstallPath(stored);
  if (!path) return false;
  struct stat info;
  if (stat(path->c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

// No record may outlive its element.
void ForgetRecordsOf(xmlNodePtr element) {
  for (Printer* printer = FirstPrinter(); printer;) {
    Printer* next = NextPrinter(printer);
    if (printer->global_element == element) RemovePrinterRecord(printer);
    printer = next;
  }
}

void RemoveElement(xmlNodePtr element) {
  ForgetRecordsOf(element);
  xmlUnlinkNode(element);
  xmlFreeNode(element);
  SetGlobalConfigChanged(1);
}

}  // namespace

int RemoveOrphanQueues(const std::function<int(Queue*)>& remover) {
  xmlDocPtr doc = GlobalConfig();
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  PrintSystem* driver = CurrentPrintSystem();
  if (!root || !driver) return 0;
  driver->SetOption("hold-restart", "1");
  int removed = 0;
  for (xmlNodePtr node = root->children, next; node; node = next) {
    next = node->next;
    if (!IsElement(node, "printer")) continue;
    std::optional<std::string> ppd = XmlProp(node, "ppd");
    std::optional<std::string> name = XmlProp(node, "queue");
    if ((!ppd && !name) || (ppd && !PpdIsMissing(*ppd))) continue;

    Queue* queue = name ? driver->FindQueue(name->c_str()) : nullptr;
    bool gone;
    if (!queue) {
      // Nothing to remove in the print system, if its word can be taken.
      gone = QueueAbsenceIsKnown();
      if (!gone) continue;
    } else {
      driver->ReadJobs(queue);
      gone = (remover && remover(queue)) || driver->DeleteQueue(queue);
    }
    if (!gone) {
      Message(Translate("Error trying to remove queue '%s'"), name ? name->c_str() : "");
      continue;
    }
    RemoveElement(node);
    ++removed;
  }
  driver->SetOption("hold-restart", "0");
  SaveConfig();
  if (removed && (driver->capabilities() & PS_CAP_RESTART_AFTER_REMOVE)) driver->RestartServer();
  return removed;
}

int AttachQueues() {
  PrintSystem* driver = CurrentPrintSystem();
  if (!driver) return 0;
  int attached = 0;
  for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer)) {
    if (printer->queue) continue;
    printer->queue = driver->FindQueue(printer->queue_name.c_str());
    if (printer->queue) ++attached;
  }
  return attached;
}

int ForgetPrinter(Queue* queue) {
  PrintSystem* driver = CurrentPrintSystem();
  if (!queue || !driver) return 0;
  const char* name = driver->GetQueueName(queue);
  if (!name || !*name) return 0;
  for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer))
    if (printer->queue_name == name) return RemovePrinterRecord(printer) ? 1 : 0;
  return 0;
}

int DeletePrinter(Printer* printer) {
  PrintSystem* driver = CurrentPrintSystem();
  if (!printer || !printer->queue || !driver) return 0;
  driver->ReadJobs(printer->queue);
  int result = driver->DeleteQueue(printer->queue);
  if (!result) return 0;
  xmlNodePtr element = printer->global_element;
  RemovePrinterRecord(printer);
  if (element) RemoveElement(element);
  return result;
}

}  // namespace lumivex
