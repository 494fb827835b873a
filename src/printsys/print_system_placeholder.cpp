// PLACEHOLDER answers of the operations a driver has not built yet: each says
// so and gives the failure value its callers expect. An operation that a
// driver leaves empty by design is an override in that driver, never one of
// these.
#include "printsys/print_system.h"

namespace lumivex {

void PrintSystem::Init() { ReportNotAvailable("Init"); }
int PrintSystem::Open(int) { return NotAvailable("Open", 0); }
int PrintSystem::Close() { return NotAvailable("Close", 0); }
int PrintSystem::GetVersion(int*, int*, int*) { return NotAvailable("GetVersion", 0); }
int PrintSystem::IsAdministrator() { return NotAvailable("IsAdministrator", 0); }
int PrintSystem::RestartServer() { return NotAvailable("RestartServer", 1); }  // 0 is success
int PrintSystem::ReadQueues() { return NotAvailable("ReadQueues", 0); }
void PrintSystem::ReadJobs(Queue*) { ReportNotAvailable("ReadJobs"); }
int PrintSystem::Commit() { return NotAvailable("Commit", 0); }
void PrintSystem::SetOption(const char*, const char*) { ReportNotAvailable("SetOption"); }
const char* PrintSystem::GetOption(const char*) {
  return NotAvailable<const char*>("GetOption", nullptr);
}
Queue* PrintSystem::FirstQueue() { return NotAvailable<Queue*>("FirstQueue", nullptr); }
Queue* PrintSystem::NextQueue(Queue*) { return NotAvailable<Queue*>("NextQueue", nullptr); }
int PrintSystem::CountQueues(Queue*) { return NotAvailable("CountQueues", 0); }
Queue* PrintSystem::FindQueue(const char*) { return NotAvailable<Queue*>("FindQueue", nullptr); }
Queue* PrintSystem::FindClass(const char*) { return NotAvailable<Queue*>("FindClass", nullptr); }
int PrintSystem::IsValidQueue(Queue*) { return NotAvailable("IsValidQueue", 0); }
int PrintSystem::CompareQueueName(Queue*, const char*) {
  return NotAvailable("CompareQueueName", 1);
}
Queue* PrintSystem::GetDefaultQueue() { return NotAvailable<Queue*>("GetDefaultQueue", nullptr); }
int PrintSystem::SetDefaultQueue(Queue*) { return NotAvailable("SetDefaultQueue", 0); }
int PrintSystem::SetUserDefaultQueue(Queue*) { return NotAvailable("SetUserDefaultQueue", 0); }
int PrintSystem::GetQueueStatus(Queue*) { return NotAvailable("GetQueueStatus", 0); }
const char* PrintSystem::GetQueueStatusText(Queue*) {
  return NotAvailable("GetQueueStatusText", "");
}
const char* PrintSystem::GetQueueLocation(Queue*) { return NotAvailable("GetQueueLocation", ""); }
const char* PrintSystem::GetQueueDescription(Queue*) {
  return NotAvailable("GetQueueDescription", "");
}
const char* PrintSystem::GetQueueDevice(Queue*) { return NotAvailable("GetQueueDevice", ""); }
const char* PrintSystem::GetQueueKindText(Queue*) { return NotAvailable("GetQueueKindText", ""); }
const char* PrintSystem::GetQueueName(Queue*) { return NotAvailable("GetQueueName", ""); }
int PrintSystem::IsNetworkQueue(Queue*) { return NotAvailable("IsNetworkQueue", 0); }
Queue* PrintSystem::FirstClass() { return NotAvailable<Queue*>("FirstClass", nullptr); }
Queue* PrintSystem::NextClass(Queue*) { return NotAvailable<Queue*>("NextClass", nullptr); }
int PrintSystem::CountClasses() { return NotAvailable("CountClasses", 0); }
int PrintSystem::IsClass(Queue*) { return NotAvailable("IsClass", 0); }
Queue* PrintSystem::FirstMember(Queue*) { return NotAvailable<Queue*>("FirstMember", nullptr); }
Queue* PrintSystem::NextMember(Queue*) { return NotAvailable<Queue*>("NextMember", nullptr); }
int PrintSystem::CountMembers(Queue*) { return NotAvailable("CountMembers", 0); }
Queue* PrintSystem::FindMember(Queue*, const char*) {
  return NotAvailable<Queue*>("FindMember", nullptr);
}
int PrintSystem::AddMember(Queue*, Queue*) { return NotAvailable("AddMember", 0); }
int PrintSystem::RemoveMember(Queue*, Queue*) { return NotAvailable("RemoveMember", 0); }
Queue* PrintSystem::CreateClass(const char*, const char*, const char*, Queue*) {
  return NotAvailable<Queue*>("CreateClass", nullptr);
}
int PrintSystem::DeleteClass(Queue*) { return NotAvailable("DeleteClass", 0); }
PpdFile* PrintSystem::GetQueuePPD(Queue*) { return NotAvailable<PpdFile*>("GetQueuePPD", nullptr); }
int PrintSystem::CountAliases(Queue*) { return NotAvailable("CountAliases", 0); }
const char* PrintSystem::GetAlias(Queue*, int) {
  return NotAvailable<const char*>("GetAlias", nullptr);
}
int PrintSystem::AddAlias(Queue*, const char*, int) { return NotAvailable("AddAlias", 0); }
int PrintSystem::RemoveAlias(Queue*, const char*) { return NotAvailable("RemoveAlias", 0); }
int PrintSystem::RenameAlias(Queue*, const char*, const char*) {
  return NotAvailable("RenameAlias", 0);
}
int PrintSystem::CountJobs(Queue*) { return NotAvailable("CountJobs", 0); }
Job* PrintSystem::FindJob(Queue*, int) { return NotAvailable<Job*>("FindJob", nullptr); }
Job* PrintSystem::FirstJob(Queue*) { return NotAvailable<Job*>("FirstJob", nullptr); }
Job* PrintSystem::NextJob(Job*) { return NotAvailable<Job*>("NextJob", nullptr); }
const char* PrintSystem::GetJobName(Job*) { return NotAvailable("GetJobName", ""); }
const char* PrintSystem::GetJobUser(Job*) { return NotAvailable("GetJobUser", ""); }
const char* PrintSystem::GetJobStateText(Job*) { return NotAvailable("GetJobStateText", ""); }
int PrintSystem::GetJobId(Job*) { return NotAvailable("GetJobId", 0); }
int PrintSystem::GetJobSize(Job*) { return NotAvailable("GetJobSize", 0); }
int PrintSystem::GetJobPriority(Job*) { return NotAvailable("GetJobPriority", 0); }
int PrintSystem::IsJobActive(Job*) { return NotAvailable("IsJobActive", 0); }
Queue* PrintSystem::GetQueueOfJob(Job*) { return NotAvailable<Queue*>("GetQueueOfJob", nullptr); }
int PrintSystem::CancelJob(Job*) { return NotAvailable("CancelJob", 0); }
int PrintSystem::HoldJob(Job*) { return NotAvailable("HoldJob", 0); }
int PrintSystem::ReleaseJob(Job*) { return NotAvailable("ReleaseJob", 0); }
int PrintSystem::StartQueue(Queue*) { return NotAvailable("StartQueue", 0); }
int PrintSystem::StopQueue(Queue*) { return NotAvailable("StopQueue", 0); }
int PrintSystem::IsQueueStopped(Queue*) { return NotAvailable("IsQueueStopped", 0); }
int PrintSystem::RejectJobs(Queue*) { return NotAvailable("RejectJobs", 0); }
int PrintSystem::AcceptJobs(Queue*) { return NotAvailable("AcceptJobs", 0); }
int PrintSystem::IsRejectingJobs(Queue*) { return NotAvailable("IsRejectingJobs", 0); }
int PrintSystem::MoveJob(Queue*, Job*) { return NotAvailable("MoveJob", 0); }
cups_file_t* PrintSystem::OpenJobInput(int, char*[], char*, int) {
  return NotAvailable<cups_file_t*>("OpenJobInput", nullptr);
}
int PrintSystem::SubmitJob(Queue*, const char*, const char* const*, int, int) {
  return NotAvailable("SubmitJob", 0);
}
int PrintSystem::SetUserOptions(Queue*, int, const char* const*) {
  return NotAvailable("SetUserOptions", 0);
}
Queue* PrintSystem::AddQueue(const char*, const char*, const char*, const char*, const char*,
                             const char*, int, int) {
  return NotAvailable<Queue*>("AddQueue", nullptr);
}
int PrintSystem::UpdateQueueDefaults(Printer*) { return NotAvailable("UpdateQueueDefaults", 0); }
int PrintSystem::RewriteFilters() { return NotAvailable("RewriteFilters", 0); }
int PrintSystem::DeleteQueue(Queue*) { return NotAvailable("DeleteQueue", 0); }
const char* PrintSystem::GetBannerDir() {
  return NotAvailable<const char*>("GetBannerDir", nullptr);
}
// 1 stores the option unchanged: the driver took nothing.
int PrintSystem::FilterQueueOption(Queue*, const char*, const char*) {
  return NotAvailable("FilterQueueOption", 1);
}
// The value unchanged: there is no failure value for a conversion.
int PrintSystem::MapPriority(int value, int) { return NotAvailable("MapPriority", value); }

}  // namespace lumivex
