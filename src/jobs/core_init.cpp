#include "jobs/core_init.h"

#include "config/core.h"
#include "jobs/filter_chain.h"

namespace lumivex {

int CoreInit(const char* config_path, MessageHandlerFn handler, int user_mode, int open_arg,
             int require_queue, int warn_on_ppd_failure) {
  InstallJobPipeline();
  return StartConfiguration(config_path, handler, user_mode, open_arg, require_queue,
                            warn_on_ppd_failure);
}

int CoreInitFromEnv(const char* program_name, MessageHandlerFn handler, int user_mode, int open_arg,
                    int require_queue, int warn_on_ppd_failure) {
  InstallJobPipeline();
  return StartConfigurationFromEnv(program_name, handler, user_mode, open_arg, require_queue,
                                   warn_on_ppd_failure);
}

int CoreInitDefault(MessageHandlerFn handler) {
  InstallJobPipeline();
  return StartConfigurationDefault(handler);
}

}  // namespace lumivex
