// Queue and job records of the LPRng and BSD LPR drivers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "printsys/job.h"
#include "printsys/job_list.h"
#include "printsys/queue.h"

namespace lumivex {

struct PrintcapEntry;

// Bits of LpdQueue::state beside the whole values 2 (printing), 3 (stopped)
// and 4 (disabled).
constexpr int kLpdPrintingDisabled = 4;
constexpr int kLpdSpoolingDisabled = 8;

// Job states.
constexpr int kLpdJobOther = 0;
constexpr int kLpdJobQueued = 1;
constexpr int kLpdJobProcessing = 2;
constexpr int kLpdJobHeld = 3;

struct LpdJob : Job {
  int priority = 0;
  std::string title;
  std::string user;
  long long size = 0;  // bytes; jobs beyond 2 GB keep their size
  int state = kLpdJobOther;
  size_t place = 0;  // in its queue's LpdJobList
};

// A queue's jobs, newest first, indexed by id.
using LpdJobList = IndexedJobList<LpdJob>;

struct LpdQueue : Queue {
  std::optional<std::string> device;  // the entry's "lp" value
  PrintcapEntry* entry = nullptr;     // borrowed from the printcap model
  LpdJobList jobs;
  int remote = 0;
  int state = 0;
  std::string status;
  std::string name;
  int seen = 0;
};

}  // namespace lumivex
