// A queue's jobs as a driver keeps them: newest first, each job knowing its
// place, and the newest job of each id indexed, so that a refresh, a walk and
// a lookup by id stay linear in the number of jobs. JobT is a driver's job
// record (derived from Job) with a `size_t place` member.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "printsys/job.h"

namespace lumivex {

template <typename JobT>
class IndexedJobList {
 public:
  using Jobs = std::vector<std::unique_ptr<JobT>>;
  // Iteration goes from the oldest job to the newest.
  typename Jobs::const_iterator begin() const { return jobs_.begin(); }
  typename Jobs::const_iterator end() const { return jobs_.end(); }
  size_t size() const { return jobs_.size(); }
  bool empty() const { return jobs_.empty(); }

  JobT* First() const { return jobs_.empty() ? nullptr : jobs_.back().get(); }
  // The job after this one; none for the last job or a job not listed here.
  JobT* Next(const Job* job) const {
    auto* listed = static_cast<const JobT*>(job);
    if (!job || listed->place == 0 || listed->place >= jobs_.size() ||
        jobs_[listed->place].get() != job)
      return nullptr;
    return jobs_[listed->place - 1].get();
  }
  // The first job of the list with that id.
  JobT* Find(int id) const {
    auto found = newest_.find(id);
    return found == newest_.end() ? nullptr : found->second;
  }
  void PushFront(std::unique_ptr<JobT> job) {
    job->place = jobs_.size();
    newest_[job->id] = job.get();
    jobs_.push_back(std::move(job));
  }
  void Clear() {
    newest_.clear();
    jobs_.clear();
  }

 private:
  Jobs jobs_;  // oldest first
  std::unordered_map<int, JobT*> newest_;
};

}  // namespace lumivex
