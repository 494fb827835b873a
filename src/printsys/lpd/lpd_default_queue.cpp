// The print system's own default queue under LPRng and BSD LPR.
#include <cstdlib>
#include <cstring>

#include "printsys/lpd/lpd_print_system.h"
#include "printsys/print_system_host.h"
#include "printsys/printcap/printcap.h"
#include "printsys/printconf/printconf.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

LpdQueue* QueueOfFirstEntry(PrintcapFile* file) {
  return static_cast<LpdQueue*>(PrintcapGetEntryData(PrintcapFirstEntry(file)));
}

}  // namespace

void LpdDriver::StoreDefault(LpdQueue* queue) {
  CurrentPrintSystemHost().StoreGlobalOption("lumivex-default-printer", GetQueueName(queue));
}

int LprngDriver::MoveEntryFirst(LpdQueue* queue) {
  PrintcapEntry* entry = queue->entry;
  PrintcapFile* file = PrintcapEntryFile(entry);
  if (!file) return 0;
  PrintcapEntry* before = nullptr;
  PrintcapEntry* found = nullptr;
  for (PrintcapEntry* e = PrintcapFirstEntry(file); e; e = PrintcapNextEntry(e)) {
    if (e == entry) {
      found = e;
      break;
    }
    before = e;
  }
  if (found && file == PrintcapEtcFirstFile() && !before) return 1;
  const char* selected = PrintcapGetSelectedPath();
  PrintcapFile* etc = PrintcapFindFile("/etc/printcap");
  if (selected && std::strcmp(selected, "/etc/printcap") != 0 &&
      PrintcapEntryCount(etc) > PrintcapEntryCount(file)) {
    Message(Translate("Warning: Impossible to change the default queue.\nThe %s file is not the "
                      "primary printcap file."),
            selected);
    return 0;
  }
  if (!found) return 0;
  PrintcapMoveEntry(entry, file);
  if (PrintcapWriteAll() <= 0) return 0;
  return RestartServer() == 0 ? 1 : 0;
}

LpdQueue* LpdDriver::FirstEntryQueue() {
  PrintcapFile* etc = PrintcapEtcFirstFile();
  if (!etc) return nullptr;
  if (PrintcapEntryCount(etc) == 0) {
    PrintcapFile* selected = PrintcapSelectedFirstFile();
    return selected ? QueueOfFirstEntry(selected) : nullptr;
  }
  return QueueOfFirstEntry(etc);
}

LpdQueue* LprngDriver::GetDefaultQueue() { return FirstEntryQueue(); }

LpdQueue* BsdDriver::GetDefaultQueue() {
  if (state.queues.size() <= 1) return state.queues.empty() ? nullptr : state.queues.front().get();
  if (const char* printer = std::getenv("PRINTER"))
    if (LpdQueue* q = FindQueue(printer)) return q;
  if (LpdQueue* q = FindQueue("lp")) return q;
  return FirstEntryQueue();
}

int LprngDriver::SetDefaultQueue(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue) return 0;
  StoreDefault(queue);
  if (PrintconfIsActive()) {
    int result = PrintconfSetDefaultQueue(queue);
    if (result != 2) return result;
  }
  return MoveEntryFirst(queue);
}

int BsdDriver::SetDefaultQueue(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue) return 0;
  LpdQueue* lp = FindQueue("lp");
  StoreDefault(queue);
  if (lp == queue) return 1;
  if (lp) {
    if (PrintcapNameCount(lp->entry) > 1) return PrintcapMoveName(lp->entry, "lp", queue->entry);
    Message("%s",
            Translate("Warning: Impossible to change the default queue,\nas there is already a "
                      "queue named 'lp'"));
    return 0;
  }
  PrintcapAddName(queue->entry, "lp", 0);
  if (PrintcapWriteAll() <= 0) return 0;
  return RestartServer() == 0 ? 1 : 0;
}

}  // namespace lumivex
