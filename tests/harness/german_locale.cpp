#include "harness/german_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "harness/run.h"
#include "harness/sandbox.h"

namespace harness {

std::optional<std::string> UseGermanLocale() {
  if (!SandboxActive()) return "needs the root sandbox";
  std::string dir = ScratchDir("locales");
  RunResult result = Run({.argv = {"localedef", "-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"},
                          .timeout_ms = 60000});
  if (result.exit_code != 0) return "localedef failed: " + result.err;
  setenv("LOCPATH", dir.c_str(), 1);
  if (!setlocale(LC_ALL, "de_DE.UTF-8")) return "the German locale does not load";
  char text[32];
  snprintf(text, sizeof(text), "%.1f", 1.5);
  if (std::string(text) != "1,5") return "the German locale has no decimal comma";
  return std::nullopt;
}

void LeaveGermanLocale() {
  setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

}  // namespace harness
