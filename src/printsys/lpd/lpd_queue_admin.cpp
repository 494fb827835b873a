// The small operations of LPD queue administration: who may administer,
// the option hook, priorities, and what LPD queues do not keep.
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "printsys/lpd/lpd_print_system.h"
#include "printsys/orientation_option.h"
#include "printsys/print_system_host.h"

namespace lumivex {

int LpdDriver::IsAdministrator() { return geteuid() == 0 ? 1 : 0; }

// LPD queues keep no option defaults.
int LpdDriver::UpdateQueueDefaults(Printer*) { return 1; }

// No banner directory.
const char* LpdDriver::GetBannerDir() { return nullptr; }

// Only a queue that a configured printer uses takes the orientation words.
int LpdDriver::FilterQueueOption(Queue* queue, const char* name, const char* value) {
  if (!CurrentPrintSystemHost().QueueHasPrinter(queue)) return 1;
  return TakeOrientationOption(queue, name, value);
}

// Priority 0 to 100 to a class letter 'A' to 'Z', and back. Worked in 64
// bits and held to the int range, so that no value overflows.
int LpdDriver::MapPriority(int value, int to_native) {
  const long long v = value;
  const long long mapped = to_native ? 'A' + v * 25 / 100 : (v * 100 - 6500) / 25;
  return static_cast<int>(std::clamp<long long>(mapped, INT_MIN, INT_MAX));
}

}  // namespace lumivex
