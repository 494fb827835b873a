// Start-up and shut-down of the core library: settings, configuration
// documents, locale, the print-system driver with its stored settings, and
// the printers bound to the driver's queues. Shut-down runs at exit.
#pragma once

#include "runtime/messages.h"

namespace lumivex {

// The start-up of the library up to this layer; programs start the whole
// library with CoreInit (jobs/core_init.h), which ends here. The result is
// the driver's Open: non-zero when the library is ready. The shut-down is
// registered with atexit only then.
int StartConfiguration(const char* config_path, MessageHandlerFn handler, int user_mode,
                       int open_arg, int require_queue, int warn_on_ppd_failure);
// The configuration from LUMIVEX_CONFIG, else "/etc/tessarinprinter.cfg".
int StartConfigurationFromEnv(const char* program_name, MessageHandlerFn handler, int user_mode,
                              int open_arg, int require_queue, int warn_on_ppd_failure);
int StartConfigurationDefault(MessageHandlerFn handler);

// The id named by the configuration's `system` attribute, 0 for none.
int ConfiguredPrintSystem();

void DetectPaperDefault();
int DefaultIsLetter();
int SetAutoSave(int on);

const char* ProgramName();
int WarnOnPpdFailure();

}  // namespace lumivex
