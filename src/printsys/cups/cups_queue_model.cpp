#include "printsys/cups/cups_queue_model.h"

#include "printsys/print_system_host.h"

namespace lumivex {

CupsQueue* CupsQueueModel::FindQueue(const char* name) const {
  if (!name) return nullptr;
  if (CupsQueue* printer = printers.Find(name)) return printer;
  return FindClass(name);
}

CupsQueue* CupsQueueModel::FindClass(const char* name) const {
  return name ? classes.Find(name) : nullptr;
}

bool CupsQueueModel::IsValid(const Queue* queue) const {
  return queue && (printers.Contains(queue) || classes.Contains(queue));
}

CupsJob* CupsQueueModel::FindJob(const Queue* queue_or_none, int id) const {
  if (queue_or_none) return static_cast<const CupsQueue*>(queue_or_none)->jobs.Find(id);
  for (const CupsQueueList* list : {&printers, &classes})
    for (const auto& queue : *list)
      if (CupsJob* job = queue->jobs.Find(id)) return job;
  return nullptr;
}

void CupsQueueModel::ForEachQueue(const std::function<void(CupsQueue&)>& fn) const {
  for (const CupsQueueList* list : {&printers, &classes})
    for (const auto& queue : *list) fn(*queue);
}

void CupsQueueModel::FreeAll() {
  if (printers.empty() && classes.empty()) return;
  const CupsQueueModel* self = this;
  CurrentPrintSystemHost().QueuesGoingAway(
      [self](const Queue* queue) { return self->IsValid(queue); });
  printers.Clear();
  classes.Clear();
}

}  // namespace lumivex
