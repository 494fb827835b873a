#include "runtime/hosts.h"

#include <strings.h>
#include <sys/utsname.h>

namespace lumivex {

std::string GetHostName() {
  utsname name{};
  if (uname(&name) != 0) return "localhost";
  return name.nodename;
}

bool IsLocalHost(const char* name) {
  if (!name) return false;
  if (strcasecmp(name, "localhost") == 0 || strcasecmp(name, "127.0.0.1") == 0) return true;
  const std::string host = GetHostName();
  if (strcasecmp(name, host.c_str()) == 0) return true;
  const std::string first_label = host.substr(0, host.find('.'));
  return strcasecmp(name, first_label.c_str()) == 0;
}

}  // namespace lumivex
