// The orientation words that the drivers' FilterQueueOption turn into the
// IPP-style option "orientation-requested".
#pragma once

#include "printsys/queue.h"

namespace lumivex {

// "landscape" stores "orientation-requested" = "4" in the queue, "portrait"
// stores "3" (exact names), and the answer is 0: the option was taken. A
// false value turns the word round ("landscape=no", as "nolandscape" is
// read, is portrait); none or an empty value is true. Any other name: 1, the
// caller stores it.
int TakeOrientationOption(Queue* queue, const char* name, const char* value = nullptr);

}  // namespace lumivex
