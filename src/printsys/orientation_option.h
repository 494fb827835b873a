// The orientation words that the drivers' FilterQueueOption turn into the
// IPP-style option "orientation-requested".
#pragma once

#include "printsys/queue.h"

namespace lumivex {

// "landscape" stores "orientation-requested" = "4" in the queue, "portrait"
// stores "3" (exact names; the value is not looked at), and the answer is 0:
// the option was taken. Any other name: 1, the caller stores it.
int TakeOrientationOption(Queue* queue, const char* name);

}  // namespace lumivex
