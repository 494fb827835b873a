// CUPS queue and job records (cups_queue.h).
#include "printsys/cups/cups_queue.h"

namespace lumivex {

CupsJob* CupsJobList::Next(const Job* job) const {
  auto* cups_job = static_cast<const CupsJob*>(job);
  if (!job || cups_job->place == 0 || cups_job->place >= jobs_.size() ||
      jobs_[cups_job->place].get() != job)
    return nullptr;
  return jobs_[cups_job->place - 1].get();
}

CupsJob* CupsJobList::Find(int id) const {
  auto found = newest_.find(id);
  return found == newest_.end() ? nullptr : found->second;
}

void CupsJobList::PushFront(std::unique_ptr<CupsJob> job) {
  job->place = jobs_.size();
  newest_[job->id] = job.get();
  jobs_.push_back(std::move(job));
}

void CupsJobList::Clear() {
  newest_.clear();
  jobs_.clear();
}

CupsQueue::~CupsQueue() = default;

void ReplaceText(std::optional<std::string>& field, const char* value) {
  if (!value) return;
  if (!field || *field != value) field = value;
}

void FreeCupsJobs(CupsQueue& queue, SelectedJobIds* saved) {
  if (saved)
    for (const auto& job : queue.jobs.OldestFirst())
      if (job->selected) saved->push_back(job->id);
  queue.jobs.Clear();
  queue.selected_jobs = 0;
}

}  // namespace lumivex
