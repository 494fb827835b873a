#include "config/config_host.h"

#include <algorithm>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/option_strings.h"
#include "config/printer.h"
#include "config/printer_attributes.h"
#include "config/printer_ppd.h"
#include "ppd/records.h"
#include "printsys/print_system_host.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

class ConfigHost : public PrintSystemHost {
 public:
  // A driver frees these queues: no printer may keep a dangling one.
  void QueuesGoingAway(const std::function<bool(const Queue*)>& gone) override {
    for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer))
      if (printer->queue && gone(printer->queue)) printer->queue = nullptr;
  }
  bool QueueHasPrinter(Queue* queue) override { return PrinterForQueue(queue) != nullptr; }
  int PrinterCount() override { return lumivex::PrinterCount(); }
  void ForEachBoundPrinter(const std::function<void(const HostPrinter&)>& visit) override {
    for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer)) {
      if (!printer->queue) continue;
      visit({.queue = printer->queue,
             .ppd = PrinterPpd(printer),
             .ppd_path = PrinterPpdPath(printer),
             .queue_name = PrinterName(printer)});
    }
  }
  const char* GlobalOption(const char* name) override { return GetGlobalOption(name); }
  bool HasUserConfig() override { return lumivex::HasUserConfig() != 0; }
  std::optional<std::string> StoredGlobalOption(const char* name) override {
    return GetStoredGlobalOption(name);
  }
  void StoreGlobalOption(const char* name, const char* value) override {
    SetGlobalOption(name, value, 0);
    SaveConfig();
  }
  void StoreUserGlobalOption(const char* name, const char* value) override {
    SetUserGlobalOption(name, value, 1, 0);
    SaveConfig();
  }
  std::vector<std::string> JobOptionArguments(Queue* queue) override {
    return QueueOptionArgv(queue);
  }
  std::vector<std::string> JobPasswordOptions(Queue* queue) override {
    return PasswordOptionStrings(queue);
  }
  void EncodeJobOptions(ipp_t* request, Queue* queue) override {
    lumivex::EncodeJobOptions(request, queue);
  }
  std::optional<PlanetpressFormat> PlanetpressDocumentFormat(Queue* queue) override {
    Printer* printer = PrinterForQueue(queue);
    std::optional<std::string> attr =
        printer ? GetPrinterAttr(printer, "planetpress") : std::nullopt;
    if (!attr) return std::nullopt;
    PlanetpressFormat format{IsTrue(attr->c_str()), "application/vnd.cups-postscript"};
    const PpdFile* ppd = PrinterPpd(printer);
    if (ppd && !ppd->filters.empty()) {
      const std::string& line = ppd->filters.front();
      const size_t start = line.find_first_not_of(" \t");
      if (start != std::string::npos) {
        const size_t end = line.find_first_of(" \t", start);
        format.document_format = line.substr(
            start,
            std::min<size_t>(end == std::string::npos ? line.size() - start : end - start, 48));
      }
    }
    return format;
  }
  const char* PrinterQueueName(Printer* printer) override {
    return printer ? PrinterName(printer) : nullptr;
  }
  std::optional<std::string> PrinterPpdFile(Printer* printer) override {
    return PrinterPpdFilePath(printer);
  }
  PpdFile* PrinterPpd(Printer* printer) override { return lumivex::PrinterPpd(printer); }
  Queue* PrinterQueue(Printer* printer) override { return lumivex::PrinterQueue(printer); }
};

}  // namespace

void RegisterConfigHost() {
  // Never destroyed: the driver is closed during the exit, after the rest.
  static ConfigHost& host = *new ConfigHost;
  SetPrintSystemHost(&host);
}

}  // namespace lumivex
