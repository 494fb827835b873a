// CUPS queue and job records (cups_queue.h).
#include "printsys/cups/cups_queue.h"

namespace lumivex {

CupsQueue::~CupsQueue() = default;

void ReplaceText(std::optional<std::string>& field, const char* value) {
  if (!value) return;
  if (!field || *field != value) field = value;
}

void FreeCupsJobs(CupsQueue& queue, SelectedJobIds* saved) {
  if (saved)
    for (const auto& job : queue.jobs)
      if (job->selected) saved->push_back(job->id);
  queue.jobs.Clear();
  queue.selected_jobs = 0;
}

}  // namespace lumivex
