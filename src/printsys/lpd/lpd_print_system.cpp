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

Queue* LpdDriver::FirstQueue() {
  return state.queues.empty() ? nullptr : state.queues.front().get();
}
Queue* LpdDriver::NextQueue(Queue* queue) { return queue ? state.queues.Next(queue) : nullptr; }
int LpdDriver::CountQueues(Queue* klass) {
  return klass ? 0 : static_cast<int>(state.queues.size());
}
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
  if (queue) return AsQueue(queue)->jobs.Find(id);
  for (auto& q : state.queues)
    if (Job* job = q->jobs.Find(id)) return job;
  return nullptr;
}

Job* LpdDriver::FirstJob(Queue* queue) { return queue ? AsQueue(queue)->jobs.First() : nullptr; }

Job* LpdDriver::NextJob(Job* job) {
  if (!job || !job->queue) return nullptr;
  return AsQueue(job->queue)->jobs.Next(job);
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
int LpdDriver::IsJobActive(Job* job) {
  return job && AsJob(job)->state == kLpdJobProcessing ? 1 : 0;
}
Queue* LpdDriver::GetQueueOfJob(Job* job) { return job ? job->queue : nullptr; }

// The LPD drivers keep no per-user options.
int LpdDriver::SetUserOptions(Queue*, int, const char* const*) { return 0; }

LprngDriver::LprngDriver() : LpdDriver(kPrintSystemLprng, "LPRng", 0x4c558, {25, 10, 3}) {}
BsdDriver::BsdDriver() : LpdDriver(kPrintSystemBsd, "BSD LPR", 0x4c550, {14, 10, 3}) {}

namespace {

// Never destroyed: their queue tables would be freed after shut-down has
// freed everything else, and one large free then makes the allocator walk
// every small block released before it.
template <typename Driver>
union Forever {
  Forever() : driver() {}
  ~Forever() {}
  Driver driver;
};

Forever<LprngDriver> g_lprng;
Forever<BsdDriver> g_bsd;

}  // namespace

PrintSystem& LprngPrintSystem = g_lprng.driver;
PrintSystem& BsdPrintSystem = g_bsd.driver;

}  // namespace lumivex
