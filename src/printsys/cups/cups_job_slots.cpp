// The CUPS driver's job accessors and queue state questions.
#include <climits>

#include "printsys/cups/cups_driver.h"
#include "runtime/messages.h"

namespace lumivex {

int CupsDriver::CountJobs(Queue* queue) { return queue ? AsCups(queue)->JobCount() : 0; }

Job* CupsDriver::FindJob(Queue* queue_or_none, int id) {
  return queues_.FindJob(queue_or_none, id);
}

Job* CupsDriver::FirstJob(Queue* queue) { return queue ? AsCups(queue)->jobs.First() : nullptr; }

Job* CupsDriver::NextJob(Job* job) {
  if (!job || !job->queue) return nullptr;
  return AsCups(job->queue)->jobs.Next(job);
}

// The value accessors need a job; without one they answer as for a job
// that has nothing.
const char* CupsDriver::GetJobName(Job* job) {
  const CupsJob* cups_job = AsCups(job);
  return cups_job && cups_job->name ? cups_job->name->c_str() : "";
}

const char* CupsDriver::GetJobUser(Job* job) {
  const CupsJob* cups_job = AsCups(job);
  return cups_job && cups_job->user ? cups_job->user->c_str() : "";
}

const char* CupsDriver::GetJobStateText(Job* job) {
  static const char* const kStates[] = {"Pending",   "Held",    "Processing", "Stopped",
                                        "Cancelled", "Aborted", "Completed"};
  int state = job ? AsCups(job)->state : 0;
  if (state < 3 || state > 9) return "";
  return Translate(kStates[state - 3]);
}

int CupsDriver::GetJobId(Job* job) { return job ? job->id : 0; }

// A size beyond what the slot can carry reads as the largest it can.
int CupsDriver::GetJobSize(Job* job) {
  long long size = job ? AsCups(job)->size : 0;
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

int CupsDriver::GetJobPriority(Job* job) { return job ? AsCups(job)->priority : 0; }

int CupsDriver::IsJobActive(Job* job) {
  return job && AsCups(job)->state == kCupsJobProcessing ? 1 : 0;
}

Queue* CupsDriver::GetQueueOfJob(Job* job) { return job ? job->queue : nullptr; }

int CupsDriver::IsQueueStopped(Queue* queue) {
  return queue && AsCups(queue)->state == kCupsPrinterStopped ? 1 : 0;
}

int CupsDriver::IsRejectingJobs(Queue* queue) {
  return queue && !AsCups(queue)->Accepting() ? 1 : 0;
}

}  // namespace lumivex
