// State and internal operations shared by the LPRng and BSD LPR drivers.
#pragma once

#include <cups/file.h>
#include <sys/types.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printsys/lpd/lpd_queue.h"
#include "printsys/lpd/lpd_queue_list.h"

namespace lumivex {

struct PrintcapEntry;
struct PrintcapFile;

struct LpdSettings {
  std::optional<std::string> server, lpc, lpr, lprm, lpq, reload, spooldir, lpuser, lpgroup;
  int hold_restart = 0;
};

struct LpdState {
  int id = 2;  // the record in use: 2 LPRng, 3 BSD LPR
  LpdSettings settings;
  LpdQueueList queues;  // newest first
  int queue_count = 0;
  // The name index follows names read into the entry of the queue made or
  // bound last, and edits of names made through the printcap operations.
  LpdQueue* last_bound = nullptr;
  bool reading = false;
  unsigned long indexed_name_edits = 0;
  bool job_input_opened = false;
  int options_counter = 0;
  // Seconds after which any tool is ended and its call fails (a lower
  // timeout given to call_lp wins).
  int tool_time_limit = 60;
};

LpdState& LpdGetState();
bool LpdIsLprng();
// A setting's text, or nullptr while unset.
const char* LpdSetting(const std::optional<std::string>& setting);

// Tools. call_lp runs program with the queue argument (when a queue is
// given) and args in a process group of its own, reads its whole output while
// it runs and waits for it; the result is a stream over that output. A tool
// that fails, or that outlives timeout (when > 0) or the state's
// tool_time_limit, gives nullptr; the tool and whatever it left running are
// ended. Without pid_out, a tool's refusal (an LPRng tool that could not reach
// lpd, permission, unknown queue) gives nullptr too. With pid_out the pid is
// set to 0, as the tool has been collected already.
FILE* call_lp(LpdQueue* queue, pid_t* pid_out, int timeout, const char* program,
              std::initializer_list<const char*> args);
int LPD_RestartServer();

// Driver lifecycle.
void LPD_Init();
int LPD_Open(int start);
int LPD_Close();
int LPD_Commit();
int LPD_ReadQueues();
void LPD_ReadJobs(LpdQueue* queue);
void LPD_SetOption(const char* key, const char* value);
const char* LPD_GetOption(const char* key);

// Status and lpq output.
void LPD_UpdateStateFromStatus(LpdQueue* queue);
void LPD_ParseLpq(FILE* stream, LpdQueue* queue);
int LPRng_IsQueueStopped(LpdQueue* queue);
// The output of "lpc status" (heading included) read into the queue's bits
// (LPRng) or read only (BSD); 1 when printing is disabled.
int LPRng_ReadLpcStatus(FILE* out, LpdQueue* queue);
int BSD_ReadLpcStatus(FILE* out);
int BSD_IsQueueStopped(LpdQueue* queue);

// Queue records.
void* LPD_NewQueue(PrintcapEntry* entry, PrintcapFile* file);
void* LPD_RebindQueue(PrintcapEntry* entry, PrintcapFile* file);
void LPD_OnPrintcapCapability(PrintcapEntry* entry, const char* name, const char* value);
void LPD_FreeJobs(LpdQueue* queue, std::vector<int>* selected_ids);
void LPD_FreeQueue(LpdQueue* queue);
void LPD_FreeQueues();
LpdQueue* LPD_FindQueue(const char* name);
int LPD_CompareQueueName(LpdQueue* queue, const char* name);
const char* LPD_GetQueueName(const LpdQueue* queue);
bool LPD_IsListed(const Queue* queue);
// Reads printcap files into the queue list (the read's new-entry callback
// makes or rebinds queues).
void LPD_ReadPrintcap(const char* path, int list_flag, void* (*on_entry)(PrintcapEntry*, PrintcapFile*));

// Default queue.
LpdQueue* LPRng_GetDefaultQueue();
LpdQueue* BSD_GetDefaultQueue();
int LPRng_SetDefaultQueue(LpdQueue* queue);
int BSD_SetDefaultQueue(LpdQueue* queue);

// Job input.
cups_file_t* LPD_OpenJobInput(int argc, char* argv[], char* path, int path_size);

}  // namespace lumivex
