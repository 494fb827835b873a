// The LPRng and BSD LPR driver records. Both share one set of operations and
// differ in the default queue and in how lpc reports a stopped queue.
//
// Not built yet, so answered by PrintSystem's "not available" defaults: the
// aliases (CountAliases to RenameAlias), SubmitJob, AddQueue, RewriteFilters
// and DeleteQueue.
#pragma once

#include "printsys/print_system.h"

namespace lumivex {

class LpdDriver : public PrintSystem {
 public:
  void Init() override;
  int Open(int start) override;
  int Close() override;
  int GetVersion(int* major, int* minor, int* patch) override;
  int IsAdministrator() override;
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
  Queue* FindClass(const char* name) override;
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
  Queue* FirstClass() override;
  Queue* NextClass(Queue* klass) override;
  int CountClasses() override;
  int IsClass(Queue* queue) override;
  Queue* FirstMember(Queue* klass) override;
  Queue* NextMember(Queue* klass) override;
  int CountMembers(Queue* klass) override;
  Queue* FindMember(Queue* klass, const char* name) override;
  int AddMember(Queue* klass, Queue* queue) override;
  int RemoveMember(Queue* klass, Queue* queue) override;
  Queue* CreateClass(const char* name, const char* info, const char* location, Queue* queue) override;
  int DeleteClass(Queue* klass) override;
  PpdFile* GetQueuePPD(Queue* queue) override;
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
  int SetUserOptions(Queue* queue, int count, const char* const* options) override;
  int UpdateQueueDefaults(Printer* printer) override;
  const char* GetBannerDir() override;
  int FilterQueueOption(Queue* queue, const char* name, const char* value_or_none) override;
  int MapPriority(int value, int to_native) override;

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
