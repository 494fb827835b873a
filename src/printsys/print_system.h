// The print-system driver record: the one door through which the library
// reaches CUPS, LPRng or BSD LPR. Each driver is one static instance of a
// class derived from PrintSystem; start-up makes one of them current.
//
// The virtual operations stand in slot order (0 to 78). A driver overrides
// what it implements, and also what it leaves empty by design (so that a
// reader sees the decision). The defaults stand for operations not built yet
// (print_system_placeholder.cpp): each says "<record name> <slot> is not
// available." and gives the slot's failure value (0, none, an empty text for
// the texts callers show, or 1 for RestartServer, whose success is 0).
#pragma once

#include <cups/file.h>

#include <array>
#include <cstdint>

#include "printsys/job.h"
#include "printsys/queue.h"

namespace lumivex {

struct Printer;
struct PpdFile;

// Capability bits tested by the library; others are carried unchanged.
constexpr std::uint32_t PS_CAP_DESCRIPTIONS = 0x2;
constexpr std::uint32_t PS_CAP_CLASSES = 0x1000;
constexpr std::uint32_t PS_CAP_RESTART_AFTER_REMOVE = 0x40000;

// Print-system ids, the same numbering as the configuration's `system`.
constexpr int kPrintSystemCups = 1;
constexpr int kPrintSystemLprng = 2;
constexpr int kPrintSystemBsd = 3;

class PrintSystem {
 public:
  PrintSystem(const PrintSystem&) = delete;
  PrintSystem& operator=(const PrintSystem&) = delete;
  virtual ~PrintSystem() = 0;

  int id() const { return id_; }
  const char* name() const { return name_; }
  std::uint32_t capabilities() const { return capabilities_; }
  const std::array<int, 3>& integers() const { return integers_; }

  // Texts returned by operations belong to the driver; callers copy them.
  // Queue and Job arguments are records of this driver unless "or none".

  /*  0 */ virtual void Init();
  /*  1 */ virtual int Open(int start);
  /*  2 */ virtual int Close();
  /*  3 */ virtual int GetVersion(int* major, int* minor, int* patch);
  /*  4 */ virtual int IsAdministrator();
  /*  5 */ virtual int RestartServer();
  /*  6 */ virtual int ReadQueues();
  /*  7 */ virtual void ReadJobs(Queue* queue_or_none);
  /*  8 */ virtual int Commit();
  /*  9 */ virtual void SetOption(const char* key, const char* value_or_none);
  /* 10 */ virtual const char* GetOption(const char* key);
  /* 11 */ virtual Queue* FirstQueue();
  /* 12 */ virtual Queue* NextQueue(Queue* queue);
  /* 13 */ virtual int CountQueues(Queue* class_or_none);
  /* 14 */ virtual Queue* FindQueue(const char* name);
  /* 15 */ virtual Queue* FindClass(const char* name);
  /* 16 */ virtual int IsValidQueue(Queue* queue);
  /* 17 */ virtual int CompareQueueName(Queue* queue, const char* name);
  /* 18 */ virtual Queue* GetDefaultQueue();
  /* 19 */ virtual int SetDefaultQueue(Queue* queue);
  /* 20 */ virtual int SetUserDefaultQueue(Queue* queue);
  /* 21 */ virtual int GetQueueStatus(Queue* queue);
  /* 22 */ virtual const char* GetQueueStatusText(Queue* queue);
  /* 23 */ virtual const char* GetQueueLocation(Queue* queue);
  /* 24 */ virtual const char* GetQueueDescription(Queue* queue);
  /* 25 */ virtual const char* GetQueueDevice(Queue* queue);
  /* 26 */ virtual const char* GetQueueKindText(Queue* queue);
  /* 27 */ virtual const char* GetQueueName(Queue* queue_or_none);
  /* 28 */ virtual int IsNetworkQueue(Queue* queue);
  /* 29 */ virtual Queue* FirstClass();
  /* 30 */ virtual Queue* NextClass(Queue* klass);
  /* 31 */ virtual int CountClasses();
  /* 32 */ virtual int IsClass(Queue* queue);
  /* 33 */ virtual Queue* FirstMember(Queue* klass);
  /* 34 */ virtual Queue* NextMember(Queue* klass);
  /* 35 */ virtual int CountMembers(Queue* klass);
  /* 36 */ virtual Queue* FindMember(Queue* klass, const char* name);
  /* 37 */ virtual int AddMember(Queue* klass, Queue* queue);
  /* 38 */ virtual int RemoveMember(Queue* klass, Queue* queue);
  /* 39 */ virtual Queue* CreateClass(const char* name, const char* info, const char* location,
                                      Queue* queue);
  /* 40 */ virtual int DeleteClass(Queue* klass);
  /* 41 */ virtual PpdFile* GetQueuePPD(Queue* queue);
  /* 42 */ virtual int CountAliases(Queue* queue);
  /* 43 */ virtual const char* GetAlias(Queue* queue, int index);
  /* 44 */ virtual int AddAlias(Queue* queue, const char* name, int first);
  /* 45 */ virtual int RemoveAlias(Queue* queue, const char* name);
  /* 46 */ virtual int RenameAlias(Queue* queue, const char* old_name, const char* new_name);
  /* 47 */ virtual int CountJobs(Queue* queue);
  /* 48 */ virtual Job* FindJob(Queue* queue_or_none, int id);
  /* 49 */ virtual Job* FirstJob(Queue* queue);
  /* 50 */ virtual Job* NextJob(Job* job);
  /* 51 */ virtual const char* GetJobName(Job* job);
  /* 52 */ virtual const char* GetJobUser(Job* job);
  /* 53 */ virtual const char* GetJobStateText(Job* job);
  /* 54 */ virtual int GetJobId(Job* job);
  /* 55 */ virtual int GetJobSize(Job* job);
  /* 56 */ virtual int GetJobPriority(Job* job);
  /* 57 */ virtual int IsJobActive(Job* job);
  /* 58 */ virtual Queue* GetQueueOfJob(Job* job);
  /* 59 */ virtual int CancelJob(Job* job);
  /* 60 */ virtual int HoldJob(Job* job);
  /* 61 */ virtual int ReleaseJob(Job* job);
  /* 62 */ virtual int StartQueue(Queue* queue);
  /* 63 */ virtual int StopQueue(Queue* queue);
  /* 64 */ virtual int IsQueueStopped(Queue* queue);
  /* 65 */ virtual int RejectJobs(Queue* queue);
  /* 66 */ virtual int AcceptJobs(Queue* queue);
  /* 67 */ virtual int IsRejectingJobs(Queue* queue);
  /* 68 */ virtual int MoveJob(Queue* destination, Job* job);
  /* 69 */ virtual cups_file_t* OpenJobInput(int argc, char* argv[], char* path, int path_size);
  // extra_args: a vector ended by nullptr, or nullptr. file_path nullptr
  // means standard input.
  /* 70 */ virtual int SubmitJob(Queue* queue, const char* file_path, const char* const* extra_args,
                                 int copies, int priority);
  /* 71 */ virtual int SetUserOptions(Queue* queue, int count, const char* const* options);
  /* 72 */ virtual Queue* AddQueue(const char* name, const char* info, const char* device_uri,
                                   const char* location, const char* ppd_path, const char* pdl,
                                   int raw, int separate_jobs);
  /* 73 */ virtual int UpdateQueueDefaults(Printer* printer);
  /* 74 */ virtual int RewriteFilters();
  /* 75 */ virtual int DeleteQueue(Queue* queue);
  /* 76 */ virtual const char* GetBannerDir();
  /* 77 */ virtual int FilterQueueOption(Queue* queue, const char* name, const char* value_or_none);
  /* 78 */ virtual int MapPriority(int value, int to_native);

 protected:
  PrintSystem(int id, const char* name, std::uint32_t capabilities, std::array<int, 3> integers)
      : id_(id), name_(name), capabilities_(capabilities), integers_(integers) {}

  // The answer of an operation not built yet: the message, then `failure`.
  template <typename T>
  T NotAvailable(const char* slot, T failure) const {
    ReportNotAvailable(slot);
    return failure;
  }
  void ReportNotAvailable(const char* slot) const;

 private:
  int id_;
  const char* name_;
  std::uint32_t capabilities_;
  std::array<int, 3> integers_;  // fixed per record; nothing reads them
};

// The three records, defined by the drivers.
extern PrintSystem& CupsPrintSystem;
extern PrintSystem& LprngPrintSystem;
extern PrintSystem& BsdPrintSystem;

// CUPS, LPRng, BSD LPR, then an empty entry.
constexpr int kPrintSystemTableSize = 4;
PrintSystem* const* PrintSystemTable();

// The selected record, or nullptr.
PrintSystem* CurrentPrintSystem();

// Closes the current record (if any), then makes the table's record with this
// id current; nullptr (and none current) when no record has the id.
PrintSystem* SelectPrintSystem(int id);
// Closes the current record and selects none; Close's result, 0 without one.
int ReleasePrintSystem();

// Failure state: a flag and a count that never goes down.
int PrintSystemFailed();
int PrintSystemBroken();
void NotePrintSystemFailure();
void ClearPrintSystemFailure();

// Whether the current driver could read its whole list of queues (an LPD
// driver whose printcap is missing or unreadable could not): a queue missing
// from a list that is not known says nothing about the queue. Selecting a
// driver makes it known again until the driver says otherwise.
int QueueListKnown();
void SetQueueListKnown(int known);

// For tests only: puts `record` in the table in place of the built-in record
// with the same id (1 to 3), or restores the built-in one when `record` is
// nullptr. Returns false for another id.
bool InstallPrintSystemForTesting(int id, PrintSystem* record);
// For tests only: the failure flag and count back to their start.
void ResetPrintSystemFailureForTesting();

}  // namespace lumivex
