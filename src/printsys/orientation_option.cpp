#include "printsys/orientation_option.h"

#include <cstring>

namespace lumivex {

int TakeOrientationOption(Queue* queue, const char* name) {
  const char* value = nullptr;
  if (std::strcmp(name, "landscape") == 0)
    value = "4";
  else if (std::strcmp(name, "portrait") == 0)
    value = "3";
  if (!value) return 1;
  SetQueueOption(queue, "orientation-requested", value);
  return 0;
}

}  // namespace lumivex
