#include "printsys/print_system_host.h"

namespace lumivex {

namespace {

PrintSystemHost* g_host = nullptr;  // none: the base class answers

}  // namespace

void PrintSystemHost::QueuesGoingAway(const std::function<bool(const Queue*)>&) {}

void PrintSystemHost::QueueGoingAway(const Queue* queue) {
  if (queue) QueuesGoingAway([queue](const Queue* q) { return q == queue; });
}

bool PrintSystemHost::QueueHasPrinter(Queue*) { return false; }
int PrintSystemHost::PrinterCount() { return 0; }
void PrintSystemHost::ForEachBoundPrinter(const std::function<void(const HostPrinter&)>&) {}
const char* PrintSystemHost::GlobalOption(const char*) { return nullptr; }
bool PrintSystemHost::HasUserConfig() { return false; }
std::optional<std::string> PrintSystemHost::StoredGlobalOption(const char*) { return std::nullopt; }
void PrintSystemHost::StoreGlobalOption(const char*, const char*) {}
void PrintSystemHost::StoreUserGlobalOption(const char*, const char*) {}
std::vector<std::string> PrintSystemHost::JobOptionArguments(Queue*) { return {}; }
std::vector<std::string> PrintSystemHost::JobPasswordOptions(Queue*) { return {}; }
void PrintSystemHost::EncodeJobOptions(ipp_t*, Queue*) {}
std::optional<PrintSystemHost::PlanetpressFormat> PrintSystemHost::PlanetpressDocumentFormat(
    Queue*) {
  return std::nullopt;
}
const char* PrintSystemHost::PrinterQueueName(Printer*) { return nullptr; }
std::optional<std::string> PrintSystemHost::PrinterPpdFile(Printer*) { return std::nullopt; }
PpdFile* PrintSystemHost::PrinterPpd(Printer*) { return nullptr; }
Queue* PrintSystemHost::PrinterQueue(Printer*) { return nullptr; }

void SetPrintSystemHost(PrintSystemHost* host) { g_host = host; }

PrintSystemHost& CurrentPrintSystemHost() {
  // Never destroyed: drivers still ask while the process exits.
  static PrintSystemHost& no_configuration = *new PrintSystemHost;
  return g_host ? *g_host : no_configuration;
}

}  // namespace lumivex
