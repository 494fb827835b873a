// The CUPS driver's job and queue actions: one IPP request each.
#include <cups/cups.h>

#include "printsys/cups/cups_driver.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// The job actions' refusals, by status. The server may refuse in HTTP
// (401/403 without an IPP body): the request loop records that as the same
// IPP status, and the user must read the same words.
void ReportJobRefusal(ipp_status_t status, int job_id, bool answered) {
  switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
      Message(Translate("You don't own job ID %d!\n"), job_id);
      return;
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      Message("%s", Translate("Not authorized to modify job(s)!\n"));
      return;
    case IPP_STATUS_ERROR_NOT_FOUND:
      Message("%s", Translate("lprm: Job or printer not found!\n"));
      return;
    default:
      // A connection that broke off says nothing.
      if (answered) Message("%s", Translate("Unable to modify job(s)!\n"));
      return;
  }
}

}  // namespace

int CupsDriver::JobRequest(Job* job, ipp_op_t operation) {
  if (!job) return 0;
  IppRequest request = NewRequest(operation);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               JobUri(job->id).c_str());
  Reply reply = Request(std::move(request), "/jobs/", nullptr, OnNoConnection::kConnectionFailure);
  if (reply.ok()) return 1;
  if (reply.connected) ReportJobRefusal(reply.status, job->id, reply.response != nullptr);
  return 0;
}

int CupsDriver::QueueRequest(Queue* queue, ipp_op_t operation) {
  if (!queue) return 0;
  IppRequest request = NewRequest(operation);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(AsCups(queue)->name.c_str()).c_str());
  return Request(std::move(request), "/admin/", "pause-printer failed: %s\n",
                 OnNoConnection::kConnectionFailure)
                 .ok()
             ? 1
             : 0;
}

int CupsDriver::CancelJob(Job* job) { return JobRequest(job, IPP_OP_CANCEL_JOB); }
int CupsDriver::HoldJob(Job* job) { return JobRequest(job, IPP_OP_HOLD_JOB); }
int CupsDriver::ReleaseJob(Job* job) { return JobRequest(job, IPP_OP_RELEASE_JOB); }

int CupsDriver::StartQueue(Queue* queue) {
  if (!QueueRequest(queue, IPP_OP_RESUME_PRINTER)) return 0;
  AsCups(queue)->state = kCupsPrinterIdle;
  return 1;
}

int CupsDriver::StopQueue(Queue* queue) {
  if (!QueueRequest(queue, IPP_OP_PAUSE_PRINTER)) return 0;
  AsCups(queue)->state = kCupsPrinterStopped;
  return 1;
}

int CupsDriver::RejectJobs(Queue* queue) {
  if (!QueueRequest(queue, IPP_OP_CUPS_REJECT_JOBS)) return 0;
  AsCups(queue)->SetFlag(kCupsAccepting, false);
  return 1;
}

int CupsDriver::AcceptJobs(Queue* queue) {
  if (!QueueRequest(queue, IPP_OP_CUPS_ACCEPT_JOBS)) return 0;
  AsCups(queue)->SetFlag(kCupsAccepting, true);
  return 1;
}

// The job stays in its old queue's list until the next job refresh. The
// requesting user follows the same rule as the other job requests, so that
// a move is checked against the user the driver acts for.
int CupsDriver::MoveJob(Queue* destination, Job* job) {
  if (!destination || !job) return 0;
  IppRequest request = NewRequest(IPP_OP_CUPS_MOVE_JOB);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               JobUri(job->id).c_str());
  ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
               PrinterUri(AsCups(destination)->name.c_str()).c_str());
  return Request(std::move(request), "/jobs", "move-job failed: %s\n",
                 OnNoConnection::kConnectionFailure)
                 .ok()
             ? 1
             : 0;
}

}  // namespace lumivex
