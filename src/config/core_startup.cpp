#include <libxml/xmlversion.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config_documents.h"
#include "config/config_host.h"
#include "config/core.h"
#include "config/core_state.h"
#include "config/global_options.h"
#include "config/printer_binding.h"
#include "printsys/print_system.h"
#include "runtime/signals.h"

namespace lumivex {

namespace {

constexpr const char* kDefaultConfigPath = "/etc/tessarinprinter.cfg";

const char* g_program_name = nullptr;
int g_warn_on_ppd_failure = 1;

}  // namespace

void SetProgramName(const char* name) { g_program_name = name; }
const char* ProgramName() { return g_program_name; }
void SetWarnOnPpdFailure(int warn) { g_warn_on_ppd_failure = warn; }
int WarnOnPpdFailure() { return g_warn_on_ppd_failure; }

int SetAutoSave(int on) {
  SetAutoSaveFlag(on);
  return on;
}

int ConfiguredPrintSystem() {
  static constexpr const char* kSystems[] = {"cups", "lprng",   "bsd",  "gnu", "solaris", "hpux",
                                             "aix",  "aix-enq", "irix", "sco", "pdq"};
  xmlDocPtr doc = GlobalConfig();
  std::optional<std::string> system = XmlProp(doc ? xmlDocGetRootElement(doc) : nullptr, "system");
  if (!system) return 0;
  for (int i = 0; i < static_cast<int>(std::size(kSystems)); ++i)
    if (strcasecmp(system->c_str(), kSystems[i]) == 0) return i + 1;
  return 0;
}

int StartConfiguration(const char* config_path, MessageHandlerFn handler, int user_mode,
                       int open_arg, int require_queue, int warn_on_ppd_failure) {
  LIBXML_TEST_VERSION
  RegisterConfigHost();
  InstallSignalHandlers(g_program_name);
  OpenConfigFiles(config_path, handler, user_mode);
  if (!GlobalConfig()) {
    Message(Translate("Failed to parse XML file: %s"), config_path ? config_path : "");
    return 0;
  }
  DetectPaperDefault();
  SetWarnOnPpdFailure(warn_on_ppd_failure);

  PrintSystem* driver = SelectPrintSystem(ConfiguredPrintSystem());
  if (!driver) {
    fputs(Translate("FATAL: Could not configure the printing system backend!\n"), stderr);
    return 0;
  }
  SetGlobalConfigChanged(0);
  SetUserConfigChanged(0);
  driver->Init();
  LoadGlobalOptions(GlobalConfig());
  if (user_mode != 0 && UserConfig()) LoadGlobalOptions(UserConfig());

  int result = driver->Open(open_arg);

  // After a failed Open, or without its whole list of queues, the driver's
  // word that a queue does not exist says nothing, so nothing is pruned on it.
  BuildPrinters(*driver, require_queue != 0 && result != 0 && QueueAbsenceIsKnown());
  if (user_mode != 0) BindUserConfig();

  if (result != 0) atexit(CoreShutdown);
  return result;
}

int StartConfigurationFromEnv(const char* program_name, MessageHandlerFn handler, int user_mode,
                              int open_arg, int require_queue, int warn_on_ppd_failure) {
  SetProgramName(program_name);
  const char* env = getenv("LUMIVEX_CONFIG");
  std::string path = env ? env : kDefaultConfigPath;
  if (path.size() > 4095) path.resize(4095);
  return StartConfiguration(path.c_str(), handler, user_mode, open_arg, require_queue,
                            warn_on_ppd_failure);
}

int StartConfigurationDefault(MessageHandlerFn handler) {
  return StartConfiguration(kDefaultConfigPath, handler, 0, 0, 0, 1);
}

}  // namespace lumivex
