// A queue's jobs, newest first (lpd_queue.h).
#include "printsys/lpd/lpd_queue.h"

namespace lumivex {

LpdJob* LpdJobList::Next(const Job* job) const {
  auto* lpd_job = static_cast<const LpdJob*>(job);
  if (!job || lpd_job->place == 0 || lpd_job->place >= jobs_.size() ||
      jobs_[lpd_job->place].get() != job)
    return nullptr;
  return jobs_[lpd_job->place - 1].get();
}

LpdJob* LpdJobList::Find(int id) const {
  auto found = newest_.find(id);
  return found == newest_.end() ? nullptr : found->second;
}

void LpdJobList::PushFront(std::unique_ptr<LpdJob> job) {
  job->place = jobs_.size();
  newest_[job->id] = job.get();
  jobs_.push_back(std::move(job));
}

void LpdJobList::Clear() {
  newest_.clear();
  jobs_.clear();
}

}  // namespace lumivex
