// The LPRng and BSD LPR driver records. Both share one set of operations and
// differ in the default queue and in how lpc reports a stopped queue.
//
// Each driver object keeps its own state (settings and queues, `state`) and
// knows its flavour by its id. An LPD operation LPD_X is LpdDriver::X, one of
// a single flavour, LPRng_X or BSD_X, is LprngDriver::X or BsdDriver::X;
// call_lp keeps its name. One per process: the printcap model (printcap.h),
// which serves the driver that read it last, and the job input.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "printsys/lpd/lpd_state.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"

namespace lumivex {

struct HostPrinter;
struct PrintcapCapability;
struct PrintcapEntry;
struct PrintcapFile;

// What job submission takes from the job pipeline, a layer above this one:
// the document class of a file and the filter chain (RunFilters). The job
// layer installs it; until then SubmitJob is not available.
struct LpdJobPipeline {
  int (*file_to_doc_class)(const char* path) = nullptr;
  int (*run_filters)(const std::vector<std::string>& names, std::vector<std::string> filter_argv,
                     std::vector<std::string> final_argv, StdioFile input,
                     StdioFile output) = nullptr;
};
void SetLpdJobPipeline(const LpdJobPipeline& pipeline);

// The options file that BSD lpr's "-i<number>" names for the output
// program: "/tmp/tessarin-jobopts-<number>".
std::string LpdJobOptionsPath(long long number);
// The number travels as lpr's indent, of which BSD lpd hands on seven
// digits: the largest number that reaches the output program whole.
constexpr long long kLpdJobOptionsNumberMax = 9999999;

// The option text of a submission: each option string and a blank. nullopt
// after a message when one of them would not reach the output program as
// itself: a line end or other control byte, a text that reads back as
// another option; under LPRng (lprng), whose lpr changes most punctuation
// in its control file, a character it changes, and a comma in an "-Z"
// argument (use_j is false under LPRng, whose options always go as "-Z").
// Under BSD a text longer than the line the output program reads from the
// options file fails the job when the file is written.
std::optional<std::string> LpdOptionText(const std::vector<std::string>& strings, bool lprng,
                                         bool use_j);

// Writes the job options file with the text under a new number, owned by
// the real user and readable by the group named lpgroup (or nullptr) when
// it exists: the number, or nullopt after a message. With passwords (the
// "name=value" words of the text that are secret) a file that cannot be
// kept from other users is not written: the message names the first.
std::optional<long long> WriteLpdJobOptionsFile(const std::string& text, const char* lpgroup,
                                                const std::vector<std::string>& passwords = {});

// The number under which the next options file is tried: nullptr restores
// the random draw. For tests, which need to know the name beforehand.
void SetLpdJobOptionsNumberDraw(std::function<std::optional<long long>()> draw);
// Called with the name of an options file whose writing failed, before it
// is removed (only while the name still leads to it): nullptr for none. For
// tests, which put another file at the name meanwhile.
void SetLpdJobOptionsBeforeRemoval(std::function<void(const std::string& path)> hook);

class LpdDriver : public PrintSystem {
 public:
  ~LpdDriver() override;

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
  LpdQueue* FindQueue(const char* name) override;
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
  Queue* CreateClass(const char* name, const char* info, const char* location,
                     Queue* queue) override;
  int DeleteClass(Queue* klass) override;
  PpdFile* GetQueuePPD(Queue* queue) override;
  int CountAliases(Queue* queue) override;
  const char* GetAlias(Queue* queue, int index) override;
  int AddAlias(Queue* queue, const char* name, int first) override;
  int RemoveAlias(Queue* queue, const char* name) override;
  int RenameAlias(Queue* queue, const char* old_name, const char* new_name) override;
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
  Queue* AddQueue(const char* name, const char* info, const char* device_uri, const char* location,
                  const char* ppd_path, const char* pdl, int raw, int separate_jobs) override;
  int UpdateQueueDefaults(Printer* printer) override;
  int RewriteFilters() override;
  int DeleteQueue(Queue* queue) override;
  const char* GetBannerDir() override;
  int FilterQueueOption(Queue* queue, const char* name, const char* value_or_none) override;
  int MapPriority(int value, int to_native) override;

  // Shared by the operations above (public for the tests).
  bool IsLprng() const { return id() == kPrintSystemLprng; }

  // Tools. call_lp runs program with the queue argument (when a queue is
  // given) and args in a process group of its own, reads its whole output
  // while it runs and waits for it; the result is a stream over that output.
  // A tool that fails, or that outlives timeout (when > 0) or the state's
  // tool_time_limit, gives nullptr; the tool and whatever it left running are
  // ended. Without pid_out, a tool's refusal (an LPRng tool that could not
  // reach lpd, permission, unknown queue) gives nullptr too. With pid_out the
  // pid is set to 0, as the tool has been collected already.
  FILE* call_lp(LpdQueue* queue, pid_t* pid_out, int timeout, const char* program,
                std::initializer_list<const char*> args);

  // Status and lpq output.
  static void UpdateStateFromStatus(LpdQueue* queue);
  void ParseLpq(FILE* stream, LpdQueue* queue);

  // Queue records.
  void* NewQueue(PrintcapEntry* entry, PrintcapFile* file);
  void* RebindQueue(PrintcapEntry* entry, PrintcapFile* file);
  static void OnPrintcapCapability(PrintcapEntry* entry, const char* name, const char* value);
  static void FreeJobs(LpdQueue* queue, std::vector<int>* selected_ids);
  void FreeQueue(LpdQueue* queue);
  void FreeQueues();

  // Queue administration. A name is the spool root's "<root>/<name>", a
  // path beginning with "/" is taken as it is; 1 when the new directory is
  // there (moved, or there already).
  int RenameSpoolDir(const char* old_name, const char* new_name);
  // The printer's filter capability ("if" or "lp") brought up to date with
  // its PPD's language and separate-jobs flag.
  void RepairFilter(const HostPrinter& printer, PrintcapCapability* capability);

  LpdState state;

 protected:
  using PrintSystem::PrintSystem;

  // Runs "lpc status" for the queue and hands its output to read; 0 when
  // lpc gives nothing.
  int LpcStatus(LpdQueue* queue, const std::function<int(FILE*)>& read);
  // The queue of the first entry of "/etc/printcap" (else of the selected
  // file): LPRng's default, and BSD's last resort.
  static LpdQueue* FirstEntryQueue();
  void StoreDefault(LpdQueue* queue);

 private:
  // Reads printcap files into the queue list with on_entry as the read's
  // new-entry callback (NewQueue or RebindQueue).
  using EntryFn = void* (LpdDriver::*)(PrintcapEntry*, PrintcapFile*);
  void ReadPrintcap(const char* path, int list_flag, EntryFn on_entry);
  // Makes this driver the one the printcap model serves: another driver
  // whose queues are bound to its entries lets them go first.
  void HoldPrintcap();
  void UsePrintcapSyntax() const;
  void SyncNameIndex();
  void BoundLast(LpdQueue* queue);
  int RunInitScript(const char* action);
  // Whether a listed queue's entry spools into the directory.
  bool SpoolDirInUse(const std::string& path);
  void ReportRestart(int restart_result);
  // Whether aliases of the queue are kept by printconf.
  bool AliasesInPrintconf(LpdQueue* queue);
  // The queue's stored name, and its entry's "sd" for a spool directory named so.
  void Rename(LpdQueue* queue, const char* name);
  void SetSpoolDir(LpdQueue* queue, const char* name);
};

// Moves the queue's entry to the front of the first selected printcap file.
void PrintcapMoveQueueEntry(Queue* queue);

class LprngDriver final : public LpdDriver {
 public:
  LprngDriver();
  LpdQueue* GetDefaultQueue() override;
  int SetDefaultQueue(Queue* queue) override;
  int IsQueueStopped(Queue* queue) override;
  // The output of "lpc status" (heading included) read into the queue's
  // bits; 1 when printing is disabled.
  static int ReadLpcStatus(FILE* out, LpdQueue* queue);

 private:
  int MoveEntryFirst(LpdQueue* queue);
};

class BsdDriver final : public LpdDriver {
 public:
  BsdDriver();
  LpdQueue* GetDefaultQueue() override;
  int SetDefaultQueue(Queue* queue) override;
  int IsQueueStopped(Queue* queue) override;
  // The output of "lpc status" (heading included), read only; 1 when
  // printing is disabled.
  static int ReadLpcStatus(FILE* out);
};

}  // namespace lumivex
