#include "printsys/print_system.h"

namespace lumivex {

PrintSystem::~PrintSystem() = default;

// A driver that lacks an operation answers with the value that means
// "nothing done" or "not found" to its callers.

void PrintSystem::Init() {}
int PrintSystem::Open(int) { return 0; }
int PrintSystem::Close() { return 1; }  // nothing held, nothing to free
int PrintSystem::GetVersion(int*, int*, int*) { return 0; }
int PrintSystem::IsAdministrator() { return 0; }
int PrintSystem::RestartServer() { return 1; }
int PrintSystem::ReadQueues() { return 0; }
void PrintSystem::ReadJobs(Queue*) {}
int PrintSystem::Commit() { return 0; }
void PrintSystem::SetOption(const char*, const char*) {}
const char* PrintSystem::GetOption(const char*) { return nullptr; }
Queue* PrintSystem::FirstQueue() { return nullptr; }
Queue* PrintSystem::NextQueue(Queue*) { return nullptr; }
int PrintSystem::CountQueues(Queue*) { return 0; }
Queue* PrintSystem::FindQueue(const char*) { return nullptr; }
Queue* PrintSystem::FindClass(const char*) { return nullptr; }
int PrintSystem::IsValidQueue(Queue*) { return 0; }
int PrintSystem::CompareQueueName(Queue*, const char*) { return 1; }
Queue* PrintSystem::GetDefaultQueue() { return nullptr; }
int PrintSystem::SetDefaultQueue(Queue*) { return 0; }
int PrintSystem::SetUserDefaultQueue(Queue*) { return 0; }
int PrintSystem::GetQueueStatus(Queue*) { return 0; }
const char* PrintSystem::GetQueueStatusText(Queue*) { return ""; }
const char* PrintSystem::GetQueueLocation(Queue*) { return ""; }
const char* PrintSystem::GetQueueDescription(Queue*) { return ""; }
const char* PrintSystem::GetQueueDevice(Queue*) { return ""; }
const char* PrintSystem::GetQueueKindText(Queue*) { return ""; }
const char* PrintSystem::GetQueueName(Queue*) { return ""; }
int PrintSystem::IsNetworkQueue(Queue*) { return 0; }
Queue* PrintSystem::FirstClass() { return nullptr; }
Queue* PrintSystem::NextClass(Queue*) { return nullptr; }
int PrintSystem::CountClasses() { return 0; }
int PrintSystem::IsClass(Queue*) { return 0; }
Queue* PrintSystem::FirstMember(Queue*) { return nullptr; }
Queue* PrintSystem::NextMember(Queue*) { return nullptr; }
int PrintSystem::CountMembers(Queue*) { return 0; }
Queue* PrintSystem::FindMember(Queue*, const char*) { return nullptr; }
int PrintSystem::AddMember(Queue*, Queue*) { return 0; }
int PrintSystem::RemoveMember(Queue*, Queue*) { return 0; }
Queue* PrintSystem::CreateClass(const char*, const char*, const char*, Queue*) { return nullptr; }
int PrintSystem::DeleteClass(Queue*) { return 0; }
PpdFile* PrintSystem::GetQueuePPD(Queue*) { return nullptr; }
int PrintSystem::CountAliases(Queue*) { return 0; }
const char* PrintSystem::GetAlias(Queue*, int) { return nullptr; }
int PrintSystem::AddAlias(Queue*, const char*, int) { return 0; }
int PrintSystem::RemoveAlias(Queue*, const char*) { return 0; }
int PrintSystem::RenameAlias(Queue*, const char*, const char*) { return 0; }
int PrintSystem::CountJobs(Queue*) { return 0; }
Job* PrintSystem::FindJob(Queue*, int) { return nullptr; }
Job* PrintSystem::FirstJob(Queue*) { return nullptr; }
Job* PrintSystem::NextJob(Job*) { return nullptr; }
const char* PrintSystem::GetJobName(Job*) { return ""; }
const char* PrintSystem::GetJobUser(Job*) { return ""; }
const char* PrintSystem::GetJobStateText(Job*) { return ""; }
int PrintSystem::GetJobId(Job* job) { return job ? job->id : 0; }
int PrintSystem::GetJobSize(Job*) { return 0; }
int PrintSystem::GetJobPriority(Job*) { return 0; }
int PrintSystem::IsJobActive(Job*) { return 0; }
Queue* PrintSystem::GetQueueOfJob(Job* job) { return job ? job->queue : nullptr; }
int PrintSystem::CancelJob(Job*) { return 0; }
int PrintSystem::HoldJob(Job*) { return 0; }
int PrintSystem::ReleaseJob(Job*) { return 0; }
int PrintSystem::StartQueue(Queue*) { return 0; }
int PrintSystem::StopQueue(Queue*) { return 0; }
int PrintSystem::IsQueueStopped(Queue*) { return 0; }
int PrintSystem::RejectJobs(Queue*) { return 0; }
int PrintSystem::AcceptJobs(Queue*) { return 0; }
int PrintSystem::IsRejectingJobs(Queue*) { return 0; }
int PrintSystem::MoveJob(Queue*, Job*) { return 0; }
cups_file_t* PrintSystem::OpenJobInput(int, char*[], char*, int) { return nullptr; }
int PrintSystem::SubmitJob(Queue*, const char*, const char* const*, int, int) { return 0; }
int PrintSystem::SetUserOptions(Queue*, int, const char* const*) { return 0; }
Queue* PrintSystem::AddQueue(const char*, const char*, const char*, const char*, const char*,
                             const char*, int, int) {
  return nullptr;
}
int PrintSystem::UpdateQueueDefaults(Printer*) { return 0; }
int PrintSystem::RewriteFilters() { return 0; }
int PrintSystem::DeleteQueue(Queue*) { return 0; }
const char* PrintSystem::GetBannerDir() { return nullptr; }
// 1: the driver did not take the option, so the caller stores it.
int PrintSystem::FilterQueueOption(Queue*, const char*, const char*) { return 1; }
int PrintSystem::MapPriority(int value, int) { return value; }

}  // namespace lumivex
