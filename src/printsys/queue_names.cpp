#include "printsys/queue_names.h"

#include <cctype>

#include "printsys/printconf/printconf.h"
#include "runtime/messages.h"

namespace lumivex {

int IsValidQueueName(const char* name) {
  // An empty name names no queue: every tool would take it for "none given".
  if (name == nullptr || *name == '\0') return 0;
  if (PrintconfIsActive() && isdigit(static_cast<unsigned char>(*name))) {
    Message("%s", Translate("RedHat's printconf doesn't allow queue names that start with a "
                            "number."));
    return 0;
  }
  if (*name == '-') return 0;
  for (const char* c = name; *c; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    if (!isalnum(ch) && ch != '_' && ch != '-' && ch != '+') return 0;
  }
  return 1;
}

}  // namespace lumivex
