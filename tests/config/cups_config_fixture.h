// A configuration for the private cupsd: the settings file with a fresh
// install directory, and a printer configuration that names the server.
#pragma once

#include <string>

#include "harness/sandbox.h"

namespace config_testing {

// Writes both files and returns the configuration's path; `printers` is
// put inside the root element as it is.
inline std::string WriteCupsConfig(int port, const std::string& printers = "") {
  std::string install = harness::ScratchDir("install");
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                         install + "\"/></tessarin>\n");
  std::string config = install + "/printers.cfg";
  harness::WriteFile(config,
                     "<?xml version=\"1.0\"?>\n<lumivex system=\"cups\">"
                     "<option name=\"address\" value=\"127.0.0.1\"/>"
                     "<option name=\"port\" value=\"" +
                         std::to_string(port) + "\"/><option name=\"autorestart\" value=\"no\"/>" +
                         printers + "</lumivex>\n");
  return config;
}

}  // namespace config_testing
