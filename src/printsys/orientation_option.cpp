#include "printsys/orientation_option.h"

#include <cstring>

#include "runtime/text.h"

namespace lumivex {

int TakeOrientationOption(Queue* queue, const char* name, const char* value) {
  bool landscape;
  if (std::strcmp(name, "landscape") == 0)
    landscape = true;
  else if (std::strcmp(name, "portrait") == 0)
    landscape = false;
  else
    return 1;
  if (value && !IsTrue(value)) landscape = !landscape;
  SetQueueOption(queue, "orientation-requested", landscape ? "4" : "3");
  return 0;
}

}  // namespace lumivex
