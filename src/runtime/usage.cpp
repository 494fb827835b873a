#include "runtime/usage.h"

#include <cstdio>
#include <vector>

#include "runtime/messages.h"

namespace lumivex {

namespace {

#define LUMIVEX_CONFIG_TOOL_USAGE                                                                  \
  "Tessarin Lumivex Pro Configuration Tool\n"                                                      \
  "\n"                                                                                             \
  "Usage: %s [ARGS]\n"                                                                             \
  "ARGS can be :\n"                                                                                \
  "          --help | -h                 Print this help message\n"                                \
  "          --version | -v              Print version information and exit\n"                     \
  "          --fast | -f                 Fast start-up; do not fetch initial status information\n" \
  "                                      Implied for non-interactive commands.\n"                  \
  "          --add | -c <queue> <ppd>    Configure a new printer\n"                                \
  "          --add-class | -A <class> <queue1> [queue2] ...\n"                                     \
  "                                      Configure a class from existing queues or classes.\n"     \
  "                                      Only available on CUPS and System V systems.\n"           \
  "          --remove  | -r <queue>      Remove a queue or class from the system\n"                \
  "          --remove-member | -R <class> [queue1] [queue2] ...\n"                                 \
  "                                      Remove one or more queue/class from an existing "         \
  "class.\n"                                                                                       \
  "                                      If none are specified, all members from the class "       \
  "are removed.\n"                                                                                 \
  "          --update  | -u <queue>      Update the parameters for a queue\n"                      \
  "          --config  | -C <queue>      Show available options for the queue\n"                   \
  "          --default | -d <queue>      Make the queue the system default\n"                      \
  "          --system  | -s option=value Set a printing system option\n"                           \
  "          --list | -a                 List all available queues\n"                              \
  "          --list-queues | -q          Displays the alert status of all queues\n"                \
  "          --status | -t <queue>       Query the remote status of a queue\n"                     \
  "\n"                                                                                             \
  "By default, the GUI is started with no arguments.\n"                                            \
  "\n"                                                                                             \
  "Optional arguments :\n"                                                                         \
  "          --login | -l <login>        Specify a user for authentication\n"                      \
  "          --pass  | -p <password>     Specify a password for the user\n"                        \
  "          --description | -D <desc>   Add/update a description for the printer\n"               \
  "          --location | -L <location>  Add/update the location for the printer\n"                \
  "          --uri | -U <URI>            Set the connection URI for the printer\n"                 \
  "          --options | -o <options>    Change the default PPD settings\n"                        \
  "          --use-qvx y|n               Whether to use the QVX GUI for the printer\n"             \
  "          --planetpress y|n           Enable PlanetPress forms processing for the queue\n"

#define LUMIVEX_PRINT_USAGE_COMMON                                              \
  "Usage: %s [ options ] [ filename ]\n"                                        \
  "Options common to both LPR and SysV Styles\n"                                \
  "    --no-gui                    Do not present the normal Lumivex QVX GUI\n" \
  "    -o <option=value[,option=value...]>   Set ppd options\n"                 \
  "    -n #                        Number of copies\n"                          \
  "    -d <queue>                  Select print queue\n"                        \
  "    -c                          Print a copy\n"                              \
  "    filename                    If  present,  print  this  file\n"           \
  "                                Otherwise,  print information\n"             \
  "                                presented on stdin\n"

#define LUMIVEX_PRINT_USAGE_STYLES                                                            \
  "\n"                                                                                        \
  "SysV Style Options\n"                                                                      \
  "    -q #                        Set print job priority [same as other unix  priorities]\n" \
  "    -P <range>                  Page   range  to  print\n"                                 \
  "\n"                                                                                        \
  "LPR Style Options\n"                                                                       \
  "    -K, -# #                    Number of copies. -n is preferred\n"                       \
  "    -C                          Set  print job priority [same as other unix priorities]\n" \
  "    -P                          Select print queue. -d is preferred.\n"                    \
  "    -Z <option=value[,option=value...]> Same as -o. -o is preferred\n"

// printf into a buffer of `size` bytes, as the texts have always been cut.
std::string Format(size_t size, const char* format, const char* program) {
  std::vector<char> buffer(size);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Translate keeps a translation only when its conversions are the
  // original's: one "%s".
  snprintf(buffer.data(), buffer.size(), format, program ? program : "");
#pragma GCC diagnostic pop
  return buffer.data();
}

}  // namespace

std::string ConfigToolUsage(const char* program) {
  return Format(4096, Translate(LUMIVEX_CONFIG_TOOL_USAGE), program);
}

std::string PrintCommandUsage(const char* program, int brief) {
  if (brief) return Format(2048, Translate(LUMIVEX_PRINT_USAGE_COMMON), program);
  return Format(2048, Translate(LUMIVEX_PRINT_USAGE_COMMON LUMIVEX_PRINT_USAGE_STYLES), program);
}

}  // namespace lumivex
