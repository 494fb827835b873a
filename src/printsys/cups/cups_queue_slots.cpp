// The CUPS driver's queue walks, lookups and descriptions.
#include <cstring>

#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_queue_text.h"

namespace lumivex {

Queue* CupsDriver::FirstQueue() { return queues_.printers.First(); }

Queue* CupsDriver::NextQueue(Queue* queue) {
  // The record's own list: a class's next is the next class.
  if (CupsQueue* next = queues_.printers.Next(queue)) return next;
  return queues_.classes.Next(queue);
}

int CupsDriver::CountQueues(Queue* class_or_none) {
  if (!class_or_none) return queues_.printers.count();
  const CupsQueue* queue = AsCups(class_or_none);
  return queue->IsClass() ? queue->MemberCount() : 0;
}

Queue* CupsDriver::FindQueue(const char* name) { return queues_.FindQueue(name); }
Queue* CupsDriver::FindClass(const char* name) { return queues_.FindClass(name); }
int CupsDriver::IsValidQueue(Queue* queue) { return queues_.IsValid(queue) ? 1 : 0; }

int CupsDriver::CompareQueueName(Queue* queue, const char* name) {
  if (!queue || !name) return 1;
  return std::strcmp(AsCups(queue)->name.c_str(), name);
}

int CupsDriver::GetQueueStatus(Queue* queue) { return CupsQueueStatus(AsCups(queue)); }

const char* CupsDriver::GetQueueStatusText(Queue* queue) {
  status_text_ = CupsQueueStatusText(AsCups(queue));
  return status_text_.c_str();
}

const char* CupsDriver::GetQueueLocation(Queue* queue) { return CupsQueueLocation(AsCups(queue)); }
const char* CupsDriver::GetQueueDescription(Queue* queue) {
  return CupsQueueDescription(AsCups(queue));
}
const char* CupsDriver::GetQueueDevice(Queue* queue) { return CupsQueueDevice(AsCups(queue)); }
const char* CupsDriver::GetQueueKindText(Queue* queue) { return CupsQueueKindText(AsCups(queue)); }
const char* CupsDriver::GetQueueName(Queue* queue_or_none) {
  return queue_or_none ? AsCups(queue_or_none)->name.c_str() : "";
}
int CupsDriver::IsNetworkQueue(Queue* queue) { return CupsIsNetworkQueue(AsCups(queue)); }

Queue* CupsDriver::FirstClass() { return queues_.classes.First(); }

Queue* CupsDriver::NextClass(Queue* klass) {
  if (!klass || !AsCups(klass)->IsClass()) return nullptr;
  return queues_.classes.Next(klass);
}

int CupsDriver::CountClasses() { return queues_.classes.count(); }
int CupsDriver::IsClass(Queue* queue) { return queue && AsCups(queue)->IsClass() ? 1 : 0; }

}  // namespace lumivex
