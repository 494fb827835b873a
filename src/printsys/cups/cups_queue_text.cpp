#include "printsys/cups/cups_queue_text.h"

#include <cstring>

#include "runtime/messages.h"

namespace lumivex {

int CupsQueueStatus(const CupsQueue* queue) {
  if (!queue) return 0;
  bool accepting = queue->Accepting();
  switch (queue->state) {
    case kCupsPrinterIdle:
      return 1;
    case kCupsPrinterProcessing:
      return 2;
    case kCupsPrinterStopped:
      return accepting ? 3 : 4;
    default:
      return accepting ? 0 : 4;
  }
}

std::string CupsQueueStatusText(const CupsQueue* queue) {
  if (!queue) return Translate("Unknown");
  const char* state = Translate("Unknown");
  if (queue->state == kCupsPrinterIdle)
    state = Translate("Idle");
  else if (queue->state == kCupsPrinterProcessing)
    state = Translate("Processing");
  else if (queue->state == kCupsPrinterStopped)
    state = Translate("Disabled");
  const char* accepting =
      queue->Accepting() ? Translate("Accepting jobs") : Translate("Rejecting jobs");
  std::string text = std::string(state) + " / " + accepting;
  if (text.size() > 99) text.resize(99);
  return text;
}

const char* CupsQueueLocation(const CupsQueue* queue) {
  return queue && queue->location ? queue->location->c_str() : Translate("Unknown");
}

const char* CupsQueueDescription(const CupsQueue* queue) {
  return queue && queue->info ? queue->info->c_str() : Translate("Unknown");
}

const char* CupsQueueDevice(const CupsQueue* queue) {
  if (!queue || !queue->printer_uri) return Translate("Unknown");
  return queue->device_uri ? queue->device_uri->c_str() : queue->printer_uri->c_str();
}

int CupsIsNetworkQueue(const CupsQueue* queue) {
  if (!queue) return 0;
  if (!queue->device_uri) return 1;
  for (const char* scheme : {"ipp", "lpd", "socket", "http", "smb"})
    if (queue->device_uri->starts_with(scheme)) return 1;
  return 0;
}

const char* CupsQueueKindText(const CupsQueue* queue) {
  if (!queue) return Translate("Unknown");
  if (queue->type & kCupsTypeClass) return Translate("Class");
  if ((queue->type & kCupsTypeRemote) || CupsIsNetworkQueue(queue)) return Translate("Remote");
  return Translate("Local");
}

}  // namespace lumivex
