// Queue, class and job records of the CUPS driver: the driver's local picture
// of its server, built by the refresh and changed singly by the queue and
// class operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ppd/open_close.h"
#include "printsys/job.h"
#include "printsys/queue.h"

namespace lumivex {

// CupsQueue::flags.
constexpr std::uint8_t kCupsAccepting = 0x1;
constexpr std::uint8_t kCupsClass = 0x2;
constexpr std::uint8_t kCupsSeen = 0x4;  // by the running refresh

// CupsQueue::type bits (printer-type).
constexpr int kCupsTypeClass = 0x1;
constexpr int kCupsTypeRemote = 0x2;

// IPP printer-state and job-state values the driver tests.
constexpr int kCupsPrinterIdle = 3;
constexpr int kCupsPrinterProcessing = 4;
constexpr int kCupsPrinterStopped = 5;
constexpr int kCupsJobProcessing = 5;

struct CupsJob : Job {
  int time_at_creation = 0;
  int priority = 0;
  int state = 0;
  std::optional<std::string> name;
  std::optional<std::string> user;
  // job-k-octets times 1024: a job beyond 2 GB keeps its size.
  long long size = 0;
  size_t place = 0;  // in its queue's CupsJobList
};

// A queue's jobs, newest first, with an index of the first (newest) job of
// each id, so that a walk and a lookup by id stay linear in the jobs.
class CupsJobList {
 public:
  size_t size() const { return jobs_.size(); }
  bool empty() const { return jobs_.empty(); }
  CupsJob* First() const { return jobs_.empty() ? nullptr : jobs_.back().get(); }
  // The job after this one; none for the last job or a job not listed here.
  CupsJob* Next(const Job* job) const;
  CupsJob* Find(int id) const;
  void PushFront(std::unique_ptr<CupsJob> job);
  // Oldest first, as they were pushed.
  const std::vector<std::unique_ptr<CupsJob>>& OldestFirst() const { return jobs_; }
  void Clear();

 private:
  std::vector<std::unique_ptr<CupsJob>> jobs_;  // oldest first
  std::unordered_map<int, CupsJob*> newest_;
};

struct CupsQueue : Queue {
  std::string name;
  int state = 0;  // printer-state; 0 until a refresh reports one
  int type = 0;   // printer-type bits
  std::uint8_t flags = 0;
  std::optional<std::string> state_message;
  std::optional<std::string> info;
  std::optional<std::string> location;
  std::optional<std::string> printer_uri;
  std::optional<std::string> device_uri;
  PpdFilePtr ppd;  // the last one downloaded, owned here
  CupsJobList jobs;
  // Member names of a class, head (newest) first, as the server gives them.
  std::vector<std::string> members;
  size_t member_cursor = 0;  // index into members; members.size() is "none"

  bool IsClass() const { return (flags & kCupsClass) != 0; }
  bool Accepting() const { return (flags & kCupsAccepting) != 0; }
  void SetFlag(std::uint8_t flag, bool on) {
    flags = on ? static_cast<std::uint8_t>(flags | flag) : static_cast<std::uint8_t>(flags & ~flag);
  }
  int JobCount() const { return static_cast<int>(jobs.size()); }
  int MemberCount() const { return static_cast<int>(members.size()); }

  ~CupsQueue() override;
};

// The texts of CupsQueue::info and the like: a missing text and one that
// differs are replaced, an equal one kept.
void ReplaceText(std::optional<std::string>& field, const char* value);

// The ids of selected jobs, kept across a job refresh.
using SelectedJobIds = std::vector<int>;

// Releases every job of the queue; with `saved`, the ids of the selected ones
// are kept there first. Afterwards the queue has no job and no selected job.
void FreeCupsJobs(CupsQueue& queue, SelectedJobIds* saved);

}  // namespace lumivex
