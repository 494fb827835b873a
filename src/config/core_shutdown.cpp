#include <libxml/parser.h>

#include "config/config_documents.h"
#include "config/core_state.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "printsys/print_system.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/settings.h"

namespace lumivex {

void CoreShutdown() {
  WaitForAllChildren();
  SaveConfig();
  FreePrinters();
  SetGlobalConfig(nullptr);
  SetUserConfig(nullptr);
  FreeGlobalOptions();
  CloseSyslog();
  FreeSettings();
  ReleasePrintSystem();
  // Last of all: saving the settings and closing the driver may still use
  // the XML library.
  xmlCleanupParser();
}

}  // namespace lumivex
