// Names that a new queue may be given.
#pragma once

namespace lumivex {

// 1 when the name may be used for a new queue: not empty, not beginning with
// "-" (nor with a digit while printconf is in use, which is reported), and
// only letters, digits, "_", "-" and "+"; else 0.
int IsValidQueueName(const char* name);

}  // namespace lumivex
