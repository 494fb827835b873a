// Queue records of the LPD drivers: made from printcap entries, rebound on
// re-reads, looked up by name, released.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "printsys/lpd/lpd_state.h"
#include "printsys/print_system_host.h"
#include "printsys/printcap/printcap.h"
#include "runtime/hosts.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

// An entry whose first name could not be a queue name makes no queue.
const char* UsableName(const PrintcapEntry* entry) {
  const char* name = PrintcapFirstName(entry);
  return name && PrintcapValidName(name) ? name : nullptr;
}

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

void ForgetQueue(PrintcapFile* file, const LpdQueue* queue) {
  for (PrintcapEntry* e = PrintcapFirstEntry(file); e; e = PrintcapNextEntry(e))
    if (PrintcapGetEntryData(e) == queue) PrintcapSetEntryData(e, nullptr);
}

void SyncNameIndex() {
  LpdState& state = LpdGetState();
  if (!state.reading && PrintcapNameEdits() != state.indexed_name_edits) {
    state.queues.Reindex();
    state.indexed_name_edits = PrintcapNameEdits();
  } else if (state.last_bound) {
    state.queues.IndexNames(state.last_bound);
  }
}

void BoundLast(LpdQueue* queue) {
  LpdState& state = LpdGetState();
  state.last_bound = queue;
  state.queues.IndexNames(queue);
}

}  // namespace

void* LPD_NewQueue(PrintcapEntry* entry, PrintcapFile*) {
  const char* name = UsableName(entry);
  if (!name || LPD_FindQueue(name)) return nullptr;
  LpdState& state = LpdGetState();
  auto queue = std::make_unique<LpdQueue>();
  queue->entry = entry;
  queue->name = name;
  queue->status = Translate("Idle");
  LPD_UpdateStateFromStatus(queue.get());
  LpdQueue* listed = state.queues.PushFront(std::move(queue));
  state.queue_count++;
  BoundLast(listed);
  return listed;
}

void* LPD_RebindQueue(PrintcapEntry* entry, PrintcapFile* file) {
  const char* name = UsableName(entry);
  if (!name) return nullptr;
  LpdQueue* queue = LPD_FindQueue(name);
  if (!queue) {
    // Seen at once: a later entry of the same name shares it instead of
    // taking it over and counting it again.
    auto* fresh = static_cast<LpdQueue*>(LPD_NewQueue(entry, file));
    if (fresh) fresh->seen = 1;
    return fresh;
  }
  if (queue->seen) return queue;
  LpdGetState().queues.Forget(queue);
  queue->entry = entry;
  queue->name = name;
  queue->seen = 1;
  LpdGetState().queue_count++;
  BoundLast(queue);
  return queue;
}

void LPD_ReadPrintcap(const char* path, int list_flag, void* (*on_entry)(PrintcapEntry*, PrintcapFile*)) {
  LpdState& state = LpdGetState();
  state.reading = true;
  PrintcapRead(path, list_flag, on_entry, LPD_OnPrintcapCapability);
  state.reading = false;
  SyncNameIndex();
  state.last_bound = nullptr;
  state.indexed_name_edits = PrintcapNameEdits();
}

void LPD_OnPrintcapCapability(PrintcapEntry* entry, const char* name, const char* value) {
  auto* queue = static_cast<LpdQueue*>(PrintcapGetEntryData(entry));
  // Another entry of the same name shares the queue but does not define it.
  if (!queue || queue->entry != entry || !name) return;
  if (std::strcmp(name, "lp") == 0) {
    if (!value) {
      Message("%s", Translate("Invalid printcap option"));
      return;
    }
    queue->device = value;
    if (value[0] == '|' || std::strchr(value, '@') || std::strcmp(value, "/dev/null") == 0)
      queue->remote = 1;
  } else if (std::strcmp(name, "rm") == 0) {
    queue->remote = 1;
  }
}

void LPD_FreeJobs(LpdQueue* queue, std::vector<int>* selected_ids) {
  if (!queue) return;
  for (auto& job : queue->jobs)
    if (job->selected && selected_ids) selected_ids->insert(selected_ids->begin(), job->id);
  queue->jobs.clear();
  queue->selected_jobs = 0;
}

void LPD_FreeQueue(LpdQueue* queue) {
  if (!queue) return;
  LpdState& state = LpdGetState();
  std::unique_ptr<LpdQueue> owned = state.queues.Take(queue);
  if (state.last_bound == queue) state.last_bound = nullptr;
  CurrentPrintSystemHost().QueueGoingAway(queue);
  PrintcapDeleteEntry(queue->entry);
  queue->entry = nullptr;
  // Entries of the same name that share the queue must not keep it.
  for (int list : {kPrintcapEtcList, kPrintcapSelectedList})
    for (PrintcapFile* f = PrintcapListHead(list); f; f = PrintcapNextFile(f)) ForgetQueue(f, queue);
  LPD_FreeJobs(queue, nullptr);
  ClearQueueOptions(queue);
}

// All at once, as LPD_FreeQueue one by one would do, in one pass over the
// printers and one over the printcap entries.
void LPD_FreeQueues() {
  LpdState& state = LpdGetState();
  CurrentPrintSystemHost().QueuesGoingAway([&state](const Queue* q) { return state.queues.Contains(q); });
  for (int list : {kPrintcapEtcList, kPrintcapSelectedList})
    for (PrintcapFile* f = PrintcapListHead(list); f; f = PrintcapNextFile(f))
      for (PrintcapEntry* e = PrintcapFirstEntry(f); e; e = PrintcapNextEntry(e))
        if (state.queues.Contains(static_cast<Queue*>(PrintcapGetEntryData(e))))
          PrintcapSetEntryData(e, nullptr);
  for (auto& queue : state.queues) {
    PrintcapDeleteEntry(queue->entry);
    queue->entry = nullptr;
    LPD_FreeJobs(queue.get(), nullptr);
    ClearQueueOptions(queue.get());
  }
  state.queues.Clear();
  state.last_bound = nullptr;
  state.queue_count = 0;
}

bool LPD_IsListed(const Queue* queue) { return LpdGetState().queues.Contains(queue); }

LpdQueue* LPD_FindQueue(const char* name) {
  if (!name) return nullptr;
  SyncNameIndex();
  return LpdGetState().queues.Find(name, [name](LpdQueue* queue) { return LPD_CompareQueueName(queue, name) == 0; });
}

int LPD_CompareQueueName(LpdQueue* queue, const char* name) {
  if (!queue || !name) return 1;
  bool lprng = LpdIsLprng();
  std::string copy = name;
  size_t at = copy.find('@');
  if (lprng && at != std::string::npos && IsLocalHost(copy.c_str() + at + 1)) copy.resize(at);
  if (SameName(queue->name, copy)) return 0;
  if (!queue->entry) return 1;
  for (const std::string& n : queue->entry->names) {
    if (SameName(n, copy)) return 0;
    size_t n_at = n.find('@');
    if (lprng && n_at != std::string::npos && SameName(n.substr(0, n_at), copy) &&
        IsLocalHost(n.c_str() + n_at + 1))
      return 0;
  }
  return 1;
}

const char* LPD_GetQueueName(const LpdQueue* queue) {
  if (!queue || !queue->entry) return "";
  const char* name = PrintcapFirstName(queue->entry);
  return name ? name : "";
}

}  // namespace lumivex
