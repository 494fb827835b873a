// The LPRng and BSD LPR records and their shared operations.
#include "printsys/lpd/lpd_print_system.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "runtime/messages.h"

namespace lumivex {

namespace {

LpdQueue* AsQueue(Queue* queue) { return static_cast<LpdQueue*>(queue); }
LpdJob* AsJob(Job* job) { return static_cast<LpdJob*>(job); }

}  // namespace

// lpd tells no version; the outputs stay as they are.
int LpdDriver::GetVersion(int*, int*, int*) { return 0; }

Queue* LpdDriver::FirstQueue() { return state.queues.empty() ? nullptr : state.queues.front().get(); }
Queue* LpdDriver::NextQueue(Queue* queue) { return queue ? state.queues.Next(queue) : nullptr; }
int LpdDriver::CountQueues(Queue* klass) { return klass ? 0 : static_cast<int>(state.queues.size()); }
// The reference may be stale: it is compared, never followed.
int LpdDriver::IsValidQueue(Queue* queue) { return state.queues.Contains(queue) ? 1 : 0; }
int LpdDriver::SetUserDefaultQueue(Queue*) { return 1; }

// Neither LPD has classes: every class and member operation finds nothing
// and changes nothing.
Queue* LpdDriver::FindClass(const char*) { return nullptr; }
Queue* LpdDriver::FirstClass() { return nullptr; }
Queue* LpdDriver::NextClass(Queue*) { return nullptr; }
int LpdDriver::CountClasses() { return 0; }
int LpdDriver::IsClass(Queue*) { return 0; }
Queue* LpdDriver::FirstMember(Queue*) { return nullptr; }
Queue* LpdDriver::NextMember(Queue*) { return nullptr; }
int LpdDriver::CountMembers(Queue*) { return 0; }
Queue* LpdDriver::FindMember(Queue*, const char*) { return nullptr; }
int LpdDriver::AddMember(Queue*, Queue*) { return 0; }
int LpdDriver::RemoveMember(Queue*, Queue*) { return 0; }
Queue* LpdDriver::CreateClass(const char*, const char*, const char*, Queue*) { return nullptr; }
int LpdDriver::DeleteClass(Queue*) { return 0; }

// LPD queues have no PPD of their own.
PpdFile* LpdDriver::GetQueuePPD(Queue*) { return nullptr; }

int LpdDriver::GetQueueStatus(Queue* queue) { return queue ? AsQueue(queue)->state : 0; }

const char* LpdDriver::GetQueueStatusText(Queue* queue) {
  static char text[100];
  if (!queue) return nullptr;
  int state = AsQueue(queue)->state;
  std::snprintf(text, sizeof text, "%s / %s",
                Translate(state & kLpdPrintingDisabled ? "Disabled" : "Enabled"),
                Translate(state & kLpdSpoolingDisabled ? "Rejecting jobs" : "Accepting jobs"));
  return text;
}

const char* LpdDriver::GetQueueLocation(Queue*) { return Translate("Unavailable"); }
const char* LpdDriver::GetQueueDescription(Queue*) { return Translate("Unavailable"); }

const char* LpdDriver::GetQueueDevice(Queue* queue) {
  if (!queue) return Translate("None");
  LpdQueue* q = AsQueue(queue);
  if (q->remote) return Translate("Remote");
  if (!q->device) return "";
  if ((*q->device)[0] == '|') return Translate("Command");
  return q->device->c_str();
}

const char* LpdDriver::GetQueueKindText(Queue* queue) {
  return queue && AsQueue(queue)->remote ? Translate("Remote") : Translate("Local");
}

int LpdDriver::IsNetworkQueue(Queue* queue) { return queue ? AsQueue(queue)->remote : 0; }

int LpdDriver::CountJobs(Queue* queue) {
  return queue ? static_cast<int>(AsQueue(queue)->jobs.size()) : 0;
}

Job* LpdDriver::FindJob(Queue* queue, int id) {
  auto search = [id](LpdQueue* q) -> Job* {
    for (auto& job : q->jobs)
      if (job->id == id) return job.get();
    return nullptr;
  };
  if (queue) return search(AsQueue(queue));
  for (auto& q : state.queues)
    if (Job* job = search(q.get())) return job;
  return nullptr;
}

Job* LpdDriver::FirstJob(Queue* queue) {
  if (!queue || AsQueue(queue)->jobs.empty()) return nullptr;
  return AsQueue(queue)->jobs.front().get();
}

Job* LpdDriver::NextJob(Job* job) {
  if (!job || !job->queue) return nullptr;
  auto& jobs = AsQueue(job->queue)->jobs;
  for (size_t i = 0; i + 1 < jobs.size(); i++)
    if (jobs[i].get() == job) return jobs[i + 1].get();
  return nullptr;
}

const char* LpdDriver::GetJobName(Job* job) { return AsJob(job)->title.c_str(); }
const char* LpdDriver::GetJobUser(Job* job) { return AsJob(job)->user.c_str(); }

const char* LpdDriver::GetJobStateText(Job* job) {
  switch (AsJob(job)->state) {
    case kLpdJobProcessing:
      return Translate("Processing");
    case kLpdJobHeld:
      return Translate("Suspended");
    default:
      return Translate("Queued");
  }
}

int LpdDriver::GetJobId(Job* job) { return job->id; }
int LpdDriver::GetJobSize(Job* job) {
  return static_cast<int>(std::min<long long>(AsJob(job)->size, INT_MAX));
}
int LpdDriver::GetJobPriority(Job* job) { return AsJob(job)->priority; }
int LpdDriver::IsJobActive(Job* job) { return job && AsJob(job)->state == kLpdJobProcessing ? 1 : 0; }
Queue* LpdDriver::GetQueueOfJob(Job* job) { return job ? job->queue : nullptr; }

// The LPD drivers keep no per-user options.
int LpdDriver::SetUserOptions(Queue*, int, const char* const*) { return 0; }

LprngDriver::LprngDriver() : LpdDriver(kPrintSystemLprng, "LPRng", 0x4c558, {25, 10, 3}) {}
BsdDriver::BsdDriver() : LpdDriver(kPrintSystemBsd, "BSD LPR", 0x4c550, {14, 10, 3}) {}

namespace {
LprngDriver g_lprng;
BsdDriver g_bsd;
}  // namespace

PrintSystem& LprngPrintSystem = g_lprng;
PrintSystem& BsdPrintSystem = g_bsd;

}  // namespace lumivex
