// What the CUPS driver knows of its server's queues: the printer list and
// the class list. A record is in exactly one of them, and stays the same
// object across refreshes for as long as the server reports its name.
#pragma once

#include <functional>

#include "printsys/cups/cups_queue_list.h"

namespace lumivex {

struct CupsQueueModel {
  CupsQueueList printers;
  CupsQueueList classes;

  // The first printer of that name (case ignored), else the class.
  CupsQueue* FindQueue(const char* name) const;
  CupsQueue* FindClass(const char* name) const;
  // One of the current records (identity, not name).
  bool IsValid(const Queue* queue) const;
  // With a queue, the first of its jobs with that id; with none, the first
  // of any printer (list order), then of any class.
  CupsJob* FindJob(const Queue* queue_or_none, int id) const;
  // Every queue, printers first, then classes.
  void ForEachQueue(const std::function<void(CupsQueue&)>& fn) const;
  // Frees every printer, then every class, after the configuration has let
  // go of them.
  void FreeAll();
};

// The driver's record behind a Queue reference, or none for none.
inline CupsQueue* AsCups(Queue* queue) { return static_cast<CupsQueue*>(queue); }
inline CupsJob* AsCups(Job* job) { return static_cast<CupsJob*>(job); }

}  // namespace lumivex
