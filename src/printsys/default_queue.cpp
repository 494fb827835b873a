#include "printsys/default_queue.h"

#include "config/config_documents.h"
#include "config/global_options.h"
#include "printsys/print_system.h"

namespace lumivex {

namespace {
constexpr const char* kDefaultPrinterOption = "lumivex-default-printer";
}  // namespace

Queue* ResolveDefaultQueue() {
  PrintSystem* driver = CurrentPrintSystem();
  if (!driver) return nullptr;
  Queue* queue = nullptr;
  if (const char* preferred = GetGlobalOption(kDefaultPrinterOption))
    queue = driver->FindQueue(preferred);
  if (!queue && HasUserConfig()) {
    if (std::optional<std::string> stored = GetStoredGlobalOption(kDefaultPrinterOption))
      queue = driver->FindQueue(stored->c_str());
  }
  if (!queue) queue = driver->GetDefaultQueue();
  return queue;
}

int SaveDefaultQueue(Queue* queue) {
  PrintSystem* driver = CurrentPrintSystem();
  if (!queue || !driver) return 0;
  SetUserGlobalOption(kDefaultPrinterOption, driver->GetQueueName(queue), 1, 0);
  SaveConfig();
  return driver->SetUserDefaultQueue(queue);
}

}  // namespace lumivex
