// Queue records of the LPD drivers: made from printcap entries, rebound on
// re-reads, looked up by name, released.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "printsys/lpd/lpd_print_system.h"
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

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

void ForgetQueue(PrintcapFile* file, const LpdQueue* queue) {
  for (PrintcapEntry* e = PrintcapFirstEntry(file); e; e = PrintcapNextEntry(e))
    if (PrintcapGetEntryData(e) == queue) PrintcapSetEntryData(e, nullptr);
}

}  // namespace

void LpdDriver::SyncNameIndex() {
  if (!state.reading && PrintcapNameEdits() != state.indexed_name_edits) {
    state.queues.Reindex();
    state.indexed_name_edits = PrintcapNameEdits();
  } else if (state.last_bound) {
    state.queues.IndexNames(state.last_bound);
  }
}

void LpdDriver::BoundLast(LpdQueue* queue) {
  state.last_bound = queue;
  state.queues.IndexNames(queue);
}

void* LpdDriver::NewQueue(PrintcapEntry* entry, PrintcapFile*) {
  const char* name = UsableName(entry);
  if (!name || FindQueue(name)) return nullptr;
  auto queue = std::make_unique<LpdQueue>();
  queue->entry = entry;
  queue->name = name;
  queue->status = Translate("Idle");
  UpdateStateFromStatus(queue.get());
  LpdQueue* listed = state.queues.PushFront(std::move(queue));
  BoundLast(listed);
  return listed;
}

void* LpdDriver::RebindQueue(PrintcapEntry* entry, PrintcapFile* file) {
  const char* name = UsableName(entry);
  if (!name) return nullptr;
  LpdQueue* queue = FindQueue(name);
  if (!queue) {
    // Seen at once: a later entry of the same name shares it instead of
    // taking it over and counting it again.
    auto* fresh = static_cast<LpdQueue*>(NewQueue(entry, file));
    if (fresh) fresh->seen = 1;
    return fresh;
  }
  if (queue->seen) return queue;
  state.queues.Forget(queue);
  queue->entry = entry;
  queue->name = name;
  queue->seen = 1;
  BoundLast(queue);
  return queue;
}

void LpdDriver::ReadPrintcap(const char* path, int list_flag, EntryFn on_entry) {
  state.reading = true;
  PrintcapRead(
      path, list_flag,
      [this, on_entry](PrintcapEntry* e, PrintcapFile* f) { return (this->*on_entry)(e, f); },
      OnPrintcapCapability);
  state.reading = false;
  SyncNameIndex();
  state.last_bound = nullptr;
  state.indexed_name_edits = PrintcapNameEdits();
}

void LpdDriver::OnPrintcapCapability(PrintcapEntry* entry, const char* name, const char* value) {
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

void LpdDriver::FreeJobs(LpdQueue* queue, std::vector<int>* selected_ids) {
  if (!queue) return;
  for (auto& job : queue->jobs)
    if (job->selected && selected_ids) selected_ids->push_back(job->id);
  queue->jobs.Clear();
  queue->selected_jobs = 0;
}

void LpdDriver::FreeQueue(LpdQueue* queue) {
  if (!queue) return;
  std::unique_ptr<LpdQueue> owned = state.queues.Take(queue);
  if (state.last_bound == queue) state.last_bound = nullptr;
  CurrentPrintSystemHost().QueueGoingAway(queue);
  PrintcapDeleteEntry(queue->entry);
  queue->entry = nullptr;
  // Entries of the same name that share the queue must not keep it.
  for (int list : {kPrintcapEtcList, kPrintcapSelectedList})
    for (PrintcapFile* f = PrintcapListHead(list); f; f = PrintcapNextFile(f))
      ForgetQueue(f, queue);
  FreeJobs(queue, nullptr);
  ClearQueueOptions(queue);
}

// All at once, as FreeQueue one by one would do, in one pass over the
// printers and one over the printcap entries.
void LpdDriver::FreeQueues() {
  CurrentPrintSystemHost().QueuesGoingAway(
      [this](const Queue* q) { return state.queues.Contains(q); });
  for (int list : {kPrintcapEtcList, kPrintcapSelectedList})
    for (PrintcapFile* f = PrintcapListHead(list); f; f = PrintcapNextFile(f))
      for (PrintcapEntry* e = PrintcapFirstEntry(f); e; e = PrintcapNextEntry(e))
        if (state.queues.Contains(static_cast<Queue*>(PrintcapGetEntryData(e))))
          PrintcapSetEntryData(e, nullptr);
  for (auto& queue : state.queues) {
    PrintcapDeleteEntry(queue->entry);
    queue->entry = nullptr;
    FreeJobs(queue.get(), nullptr);
    ClearQueueOptions(queue.get());
  }
  state.queues.Clear();
  state.last_bound = nullptr;
}

LpdQueue* LpdDriver::FindQueue(const char* name) {
  if (!name) return nullptr;
  SyncNameIndex();
  return state.queues.Find(
      name, [this, name](LpdQueue* queue) { return CompareQueueName(queue, name) == 0; });
}

int LpdDriver::CompareQueueName(Queue* queue_or_none, const char* name) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue || !name) return 1;
  bool lprng = IsLprng();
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

const char* LpdDriver::GetQueueName(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue || !queue->entry) return "";
  const char* name = PrintcapFirstName(queue->entry);
  return name ? name : "";
}

}  // namespace lumivex
