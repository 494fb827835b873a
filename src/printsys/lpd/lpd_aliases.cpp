// Aliases of LPD queues: the names of the queue's printcap entry, or
// printconf's aliases for the queues printconf keeps.
#include <string>

#include "printsys/lpd/lpd_print_system.h"
#include "printsys/lpd/lpd_spool_dir.h"
#include "printsys/print_system_host.h"
#include "printsys/printcap/printcap.h"
#include "printsys/printconf/printconf.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

bool AcceptableAlias(const char* name) {
  if (LpdSafeName(name)) return true;
  Message(Translate("Invalid queue name: '%s'."), name ? name : "");
  return false;
}

}  // namespace

// A name another queue answers to would make lookups pick either of them.
bool LpdDriver::FreeFor(LpdQueue* queue, const char* name) {
  LpdQueue* holder = FindQueue(name);
  if (!holder || holder == queue) return true;
  Message(Translate("Queue '%s' already exists."), name);
  return false;
}

bool LpdDriver::AliasesInPrintconf(LpdQueue* queue) {
  return PrintconfIsActive() && !CurrentPrintSystemHost().QueueHasPrinter(queue);
}

int LpdDriver::CountAliases(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  return queue ? PrintcapNameCount(queue->entry) : 0;
}

const char* LpdDriver::GetAlias(Queue* queue_or_none, int index) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue || !queue->entry || index < 0 || index >= PrintcapNameCount(queue->entry))
    return nullptr;
  return queue->entry->names[index].c_str();
}

int LpdDriver::AddAlias(Queue* queue_or_none, const char* name, int first) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue || !AcceptableAlias(name) || !FreeFor(queue, name)) return 0;
  const bool printconf = AliasesInPrintconf(queue);
  const int result = printconf ? PrintconfAddAlias(queue, name, first)
                               : PrintcapAddName(queue->entry, name, first);
  if (result && first && RenameSpoolDir(queue->name.c_str(), name) == 1) {
    Rename(queue, name);
    if (!printconf) SetSpoolDir(queue, name);
  }
  return result;
}

int LpdDriver::RemoveAlias(Queue* queue_or_none, const char* name) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue || !name) return 0;
  if (AliasesInPrintconf(queue)) return PrintconfRemoveAlias(queue, name);
  if (!PrintcapRemoveName(queue->entry, name)) return 0;
  if (queue->name == name) {
    const char* first = PrintcapFirstName(queue->entry);
    Rename(queue, first ? first : "");
  }
  return 1;
}

int LpdDriver::RenameAlias(Queue* queue_or_none, const char* old_name, const char* new_name) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue || !old_name || !AcceptableAlias(new_name) || !FreeFor(queue, new_name)) return 0;
  const bool renames_queue = queue->name == old_name;
  if (AliasesInPrintconf(queue)) {
    if (!PrintconfRenameAlias(queue, old_name, new_name)) return 0;
    if (renames_queue && RenameSpoolDir(old_name, new_name) == 1) Rename(queue, new_name);
    return RestartServer() == 0 ? 1 : 0;
  }
  if (!PrintcapRenameName(queue->entry, old_name, new_name)) return 0;
  if (!renames_queue) return 1;
  Rename(queue, new_name);
  PrintcapCapability* sd = PrintcapFindCapability(queue->entry, "sd");
  if (sd && sd->value && RenameSpoolDir(sd->value->c_str(), new_name) == 1)
    SetSpoolDir(queue, new_name);
  return 1;
}

void LpdDriver::Rename(LpdQueue* queue, const char* name) {
  queue->name = name;
  state.queues.Forget(queue);
  state.queues.IndexNames(queue);
}

void LpdDriver::SetSpoolDir(LpdQueue* queue, const char* name) {
  const std::string path = SpoolPath(LpdSetting(state.settings.spooldir), name);
  if (PrintcapCapability* sd = PrintcapFindCapability(queue->entry, "sd"))
    sd->value = path;
  else
    PrintcapAddCapability(queue->entry, "sd", path.c_str(), 0);
}

}  // namespace lumivex
