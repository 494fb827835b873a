// Start-up of the whole library, which every program of the suite calls
// (directly or through BackendInit): the job pipeline is handed to the
// print-system drivers, then the configuration starts (config/core.h).
// Nothing is installed by what a program happens to link.
#pragma once

#include "runtime/messages.h"

namespace lumivex {

// The result is the driver's Open: non-zero when the library is ready. The
// shut-down is registered with atexit only then.
int CoreInit(const char* config_path, MessageHandlerFn handler, int user_mode, int open_arg,
             int require_queue, int warn_on_ppd_failure);
// The configuration from LUMIVEX_CONFIG, else "/etc/tessarinprinter.cfg".
int CoreInitFromEnv(const char* program_name, MessageHandlerFn handler, int user_mode, int open_arg,
                    int require_queue, int warn_on_ppd_failure);
int CoreInitDefault(MessageHandlerFn handler);

}  // namespace lumivex
