#include "config/config_host.h"

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_ppd.h"
#include "printsys/print_system_host.h"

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
