#include "runtime/not_available.h"

#include "runtime/messages.h"

namespace lumivex {

void ReportNotAvailable(const char* what) { Message(Translate("%s is not available."), what); }

}  // namespace lumivex
