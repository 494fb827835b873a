#include "printsys/default_queue.h"

#include "printsys/print_system.h"
#include "printsys/print_system_host.h"

namespace lumivex {

namespace {
constexpr const char* kDefaultPrinterOption = "lumivex-default-printer";
}  // namespace

Queue* ResolveDefaultQueue() {
  PrintSystem* driver = CurrentPrintSystem();
  if (!driver) return nullptr;
  PrintSystemHost& host = CurrentPrintSystemHost();
  Queue* queue = nullptr;
  if (const char* preferred = host.GlobalOption(kDefaultPrinterOption))
    queue = driver->FindQueue(preferred);
  if (!queue && host.HasUserConfig()) {
    if (std::optional<std::string> stored = host.StoredGlobalOption(kDefaultPrinterOption))
      queue = driver->FindQueue(stored->c_str());
  }
  if (!queue) queue = driver->GetDefaultQueue();
  return queue;
}

int SaveDefaultQueue(Queue* queue) {
  PrintSystem* driver = CurrentPrintSystem();
  if (!queue || !driver) return 0;
  CurrentPrintSystemHost().StoreUserGlobalOption(kDefaultPrinterOption,
                                                 driver->GetQueueName(queue));
  return driver->SetUserDefaultQueue(queue);
}

}  // namespace lumivex
