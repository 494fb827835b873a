#include "config/printer_lifecycle.h"

#include <libxml/tree.h>

#include <optional>
#include <string>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/option_snapshot.h"
#include "config/printer.h"
#include "config/printer_attributes.h"
#include "config/printer_ppd.h"
#include "config/xml_doc.h"
#include "ppd/marking.h"
#include "ppd/open_close.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "runtime/handles.h"
#include "runtime/locale.h"
#include "runtime/messages.h"
#include "runtime/settings.h"
#include "runtime/stored_text.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

// The PPD path as the `ppd` attribute keeps it: relative to the install
// directory when it lies below it, "ppd/<language>/F" for a bare name F.
std::string StoredPpdPath(const std::string& path) {
  if (path.front() == '/') {
    std::string dir = GetInstallDir() ? GetInstallDir() : "";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty() && dir != "/" && path.size() > dir.size() + 1 && path.starts_with(dir) &&
        path[dir.size()] == '/')
      return path.substr(dir.size() + 1);
    return path;
  }
  if (path.find('/') != std::string::npos) return path;
  return std::string("ppd/") + GetLanguage() + "/" + path;
}

// The file behind a stored path: a relative one under the install directory,
// as start-up reads it (as given while none is known).
std::string PpdFileOf(const std::string& stored) {
  if (stored.front() == '/') return stored;
  return InstallPath(stored).value_or(stored);
}

bool AttributeIsTrue(Printer* printer, const char* name) {
  std::optional<std::string> value = GetPrinterAttr(printer, name);
  return value && IsTrue(value->c_str());
}

// The printer element and record of a queue the driver has just made.
Printer* AddConfiguredPrinter(const char* queue_name, const std::string& ppd_path, Queue* queue,
                              PpdFilePtr ppd) {
  xmlNodePtr root = xmlDocGetRootElement(GlobalConfig());
  xmlNodePtr element = root ? xmlNewChild(root, nullptr, X("printer"), X("\n\t")) : nullptr;
  if (!element) return nullptr;
  SetStoredProp(element, "ppd", ppd_path.c_str());
  SetStoredProp(element, "queue", queue_name);
  auto printer = std::make_unique<Printer>();
  printer->global_element = element;
  printer->queue_name = queue_name;
  printer->ppd_path = ppd_path;
  printer->queue = queue;
  printer->ppd = std::move(ppd);
  if (printer->ppd) PpdMarkDefaults(printer->ppd.get());
  return AddPrinter(std::move(printer));
}

void MarkRaw(Printer* printer) {
  SetPrinterAttr(printer, "raw", "true");
  SetQueueOption(printer->queue, "raw", "true");
  SetOptionElement(printer->global_element, "raw", "true", 0);
}

// The driver must be there, and the document that takes the new element,
// before the print system is changed.
PrintSystem* DriverForNewQueue() {
  PrintSystem* driver = CurrentPrintSystem();
  return driver && GlobalConfig() && xmlDocGetRootElement(GlobalConfig()) ? driver : nullptr;
}

std::string Copy(const char* text) { return text ? text : ""; }

}  // namespace

Printer* CreatePrinter(const char* raw_name, const char* description, const char* device_uri,
                       const char* location, const char* ppd_path, const char* language, int raw) {
  if (!CheckDeviceUri(device_uri)) return nullptr;
  if (DeviceURIUnusable(device_uri)) {
    Message(Translate("The device URI '%s' seems invalid."), device_uri);
    return nullptr;
  }
  std::optional<std::string> name = NewQueueName(raw_name);
  if (!name) return nullptr;
  const char* queue_name = name->c_str();
  if (!ppd_path || !*ppd_path) return nullptr;
  const std::string stored = StoredPpdPath(ppd_path);
  if (!StorableText(stored)) {
    ReportUnstorable("ppd");
    return nullptr;
  }
  PpdFilePtr ppd = PpdOpenFile(PpdFileOf(stored).c_str());
  PrintSystem* driver = DriverForNewQueue();
  if (!ppd || !driver) return nullptr;
  Queue* queue =
      driver->AddQueue(queue_name, Copy(description).c_str(), device_uri, Copy(location).c_str(),
                       stored.c_str(), Copy(language).c_str(), raw, ppd->no_separate_jobs ? 0 : 1);
  if (!queue) return nullptr;
  Printer* printer = AddConfiguredPrinter(queue_name, stored, queue, std::move(ppd));
  if (!printer) return nullptr;
  ParseDeviceURI(printer, device_uri);
  SetGlobalConfigChanged(1);
  if (raw) MarkRaw(printer);
  return printer;
}

Printer* CopyPrinter(Printer* source, const char* raw_name) {
  if (!source) return nullptr;
  std::optional<std::string> name = NewQueueName(raw_name);
  if (!name) return nullptr;
  const char* new_queue_name = name->c_str();
  std::optional<std::string> uri = BuildDeviceURI(source, false);
  if (!uri) {
    Message(Translate("The device URI of printer '%s' cannot be built."), PrinterName(source));
    return nullptr;
  }
  // The copy needs the source PPD's language and job separation.
  PpdFile* source_ppd = PrinterPpd(source);
  if (!source_ppd) {
    Message(Translate("Unable to copy printer '%s': its PPD file does not load."),
            PrinterName(source));
    return nullptr;
  }
  PrintSystem* driver = DriverForNewQueue();
  if (!driver) return nullptr;
  const bool raw = AttributeIsTrue(source, "raw");
  const bool qvx = AttributeIsTrue(source, "use-qvx");
  const bool monitor = AttributeIsTrue(source, "periodic-monitor");
  const bool planetpress = AttributeIsTrue(source, "planetpress");
  const std::string description =
      source->queue ? Copy(driver->GetQueueDescription(source->queue)) : "";
  const std::string location = source->queue ? Copy(driver->GetQueueLocation(source->queue)) : "";
  const std::string language =
      source_ppd->printer_language ? *source_ppd->printer_language : std::string("PS");
  const std::string ppd_path = source->ppd_path;

  Queue* queue = driver->AddQueue(new_queue_name, description.c_str(), uri->c_str(),
                                  location.c_str(), ppd_path.c_str(), language.c_str(), raw,
                                  source_ppd->no_separate_jobs ? 0 : 1);
  if (!queue) return nullptr;
  Printer* printer = AddConfiguredPrinter(new_queue_name, ppd_path, queue,
                                          PpdOpenFile(PpdFileOf(ppd_path).c_str()));
  if (!printer) return nullptr;
  ParseDeviceURI(printer, uri->c_str());

  auto copy_attributes = [&](std::initializer_list<const char*> names) {
    for (const char* name : names)
      SetPrinterAttr(printer, name, GetPrinterAttr(source, name).value_or("").c_str());
  };
  if (uri->starts_with("lpd:"))
    copy_attributes(
        {"lpd_order", "lpd_banner", "lpd_manual_copies", "lpd_reserve", "lpd_sanitize"});
  else if (uri->starts_with("smb:"))
    copy_attributes({"smb_address", "smb_translate"});

  if (SaveQueueOptions(source->queue)) RestoreQueueOptions(queue, 1, 1);
  // The looked-up address lives in memory only: stored, the copy would never
  // look its host up again.
  RemoveOptionElement(printer->global_element, kSmbAddressOption);
  SetGlobalConfigChanged(1);
  SetPrinterAttr(printer, "use-qvx", qvx ? "true" : "false");
  SetPrinterAttr(printer, "periodic-monitor", monitor ? "true" : "false");
  SetPrinterAttr(printer, "planetpress", planetpress ? "true" : "false");
  if (raw) MarkRaw(printer);
  return printer;
}

void SetPrinterTag(Printer* printer, int tag) {
  if (printer) printer->tag = tag;
}

int GetPrinterTag(Printer* printer) { return printer ? printer->tag : 0; }

int PrinterIsRaw(Printer* printer) { return AttributeIsTrue(printer, "raw") ? 1 : 0; }

}  // namespace lumivex
