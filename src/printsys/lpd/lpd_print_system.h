// The LPRng and BSD LPR driver records. Both share one set of operations and
// differ in the default queue and in how lpc reports a stopped queue.
#pragma once

#include "printsys/print_system.h"

namespace lumivex {

class LpdDriver : public PrintSystem {
 public:
  void Init() override;
  int Open(int start) override;
  int Close() override;
  int GetVersion(int* major, int* minor, int* patch) override;
  int RestartServer() override;
  int ReadQueues() override;
  void ReadJobs(Queue* queue_or_none) override;
  int Commit() override;
  void SetOption(const char* key, const char* value_or_none) override;
  const char* GetOption(const char* key) override;
  Queue* FirstQueue() override;
  Queue* NextQueue(Queue* queue) override;
  int CountQueues(Queue* class_or_none) override;
  Queue* FindQueue(const char* name) override;
  int IsValidQueue(Queue* queue) override;
  int CompareQueueName(Queue* queue, const char* name) override;
  int SetUserDefaultQueue(Queue* queue) override;
  int GetQueueStatus(Queue* queue) override;
  const char* GetQueueStatusText(Queue* queue) override;
  const char* GetQueueLocation(Queue* queue) override;
  const char* GetQueueDescription(Queue* queue) override;
  const char* GetQueueDevice(Queue* queue) override;
  const char* GetQueueKindText(Queue* queue) override;
  const char* GetQueueName(Queue* queue_or_none) override;
  int IsNetworkQueue(Queue* queue) override;
  int CountJobs(Queue* queue) override;
  Job* FindJob(Queue* queue_or_none, int id) override;
  Job* FirstJob(Queue* queue) override;
  Job* NextJob(Job* job) override;
  const char* GetJobName(Job* job) override;
  const char* GetJobUser(Job* job) override;
  const char* GetJobStateText(Job* job) override;
  int GetJobId(Job* job) override;
  int GetJobSize(Job* job) override;
  int GetJobPriority(Job* job) override;
  int IsJobActive(Job* job) override;
  Queue* GetQueueOfJob(Job* job) override;
  int CancelJob(Job* job) override;
  int HoldJob(Job* job) override;
  int ReleaseJob(Job* job) override;
  int StartQueue(Queue* queue) override;
  int StopQueue(Queue* queue) override;
  int RejectJobs(Queue* queue) override;
  int AcceptJobs(Queue* queue) override;
  int IsRejectingJobs(Queue* queue) override;
  int MoveJob(Queue* destination, Job* job) override;
  cups_file_t* OpenJobInput(int argc, char* argv[], char* path, int path_size) override;
  int SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args, int copies,
                int priority) override;
  int SetUserOptions(Queue* queue, int count, const char* const* options) override;

 protected:
  using PrintSystem::PrintSystem;
};

class LprngDriver final : public LpdDriver {
 public:
  LprngDriver();
  Queue* GetDefaultQueue() override;
  int SetDefaultQueue(Queue* queue) override;
  int IsQueueStopped(Queue* queue) override;
};

class BsdDriver final : public LpdDriver {
 public:
  BsdDriver();
  Queue* GetDefaultQueue() override;
  int SetDefaultQueue(Queue* queue) override;
  int IsQueueStopped(Queue* queue) override;
};

}  // namespace lumivex
