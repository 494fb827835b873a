// Which print-system record is current, and whether the print system is
// failing.
#include <array>

#include "printsys/print_system.h"
#include "runtime/messages.h"
#include "runtime/print_system_id.h"

namespace lumivex {

namespace {

std::array<PrintSystem*, kPrintSystemTableSize>& Table() {
  static std::array<PrintSystem*, kPrintSystemTableSize> table = {
      &CupsPrintSystem, &LprngPrintSystem, &BsdPrintSystem, nullptr};
  return table;
}

PrintSystem* g_current = nullptr;
int g_failed = 0;
int g_failure_count = 0;
int g_queue_list_known = 1;

}  // namespace

PrintSystem* const* PrintSystemTable() { return Table().data(); }

PrintSystem* CurrentPrintSystem() { return g_current; }

PrintSystem* SelectPrintSystem(int id) {
  if (g_current) {
    g_current->Close();
    g_current = nullptr;
  }
  g_queue_list_known = 1;
  for (PrintSystem* record : Table()) {
    if (record && record->id() == id) {
      g_current = record;
      break;
    }
  }
  SetCurrentPrintSystemId(g_current ? g_current->id() : 0);
  return g_current;
}

int ReleasePrintSystem() {
  if (!g_current) return 0;
  PrintSystem* record = g_current;
  int result = record->Close();
  g_current = nullptr;
  SetCurrentPrintSystemId(0);
  return result;
}

int PrintSystemFailed() { return g_failed; }

int PrintSystemBroken() { return g_failure_count > 9 ? 1 : 0; }

void NotePrintSystemFailure() {
  // Only drivers note failures, but a call with none selected must not crash.
  if (!g_current) return;
  ++g_failure_count;
  g_failed = 1;
  if (g_failure_count == 10) {
    Message(Translate("There seems to be some serious issues with your %s print system.\n"
                      "Lumivex will not be able to work properly."),
            g_current->name());
  }
}

void ClearPrintSystemFailure() { g_failed = 0; }

int QueueListKnown() { return g_queue_list_known; }

void SetQueueListKnown(int known) { g_queue_list_known = known ? 1 : 0; }

void ResetPrintSystemFailureForTesting() {
  g_failed = 0;
  g_failure_count = 0;
}

bool InstallPrintSystemForTesting(int id, PrintSystem* record) {
  static const std::array<PrintSystem*, 3> built_in = {&CupsPrintSystem, &LprngPrintSystem,
                                                       &BsdPrintSystem};
  if (id < kPrintSystemCups || id > kPrintSystemBsd) return false;
  PrintSystem*& entry = Table()[id - 1];
  entry = record ? record : built_in[id - 1];
  return true;
}

}  // namespace lumivex
