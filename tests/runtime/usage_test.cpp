// The usage texts, byte for byte, with the program name put in.
#include <gtest/gtest.h>

#include <string>

#include "runtime/usage.h"

namespace {

constexpr const char* kConfigToolUsage =
    R"(Tessarin Lumivex Pro Configuration Tool

Usage: lumivexcfg [ARGS]
ARGS can be :
          --help | -h                 Print this help message
          --version | -v              Print version information and exit
          --fast | -f                 Fast start-up; do not fetch initial status information
                                      Implied for non-interactive commands.
          --add | -c <queue> <ppd>    Configure a new printer
          --add-class | -A <class> <queue1> [queue2] ...
                                      Configure a class from existing queues or classes.
                                      Only available on CUPS and System V systems.
          --remove  | -r <queue>      Remove a queue or class from the system
          --remove-member | -R <class> [queue1] [queue2] ...
                                      Remove one or more queue/class from an existing class.
                                      If none are specified, all members from the class are removed.
          --update  | -u <queue>      Update the parameters for a queue
          --config  | -C <queue>      Show available options for the queue
          --default | -d <queue>      Make the queue the system default
          --system  | -s option=value Set a printing system option
          --list | -a                 List all available queues
          --list-queues | -q          Displays the alert status of all queues
          --status | -t <queue>       Query the remote status of a queue

By default, the GUI is started with no arguments.

Optional arguments :
          --login | -l <login>        Specify a user for authentication
          --pass  | -p <password>     Specify a password for the user
          --description | -D <desc>   Add/update a description for the printer
          --location | -L <location>  Add/update the location for the printer
          --uri | -U <URI>            Set the connection URI for the printer
          --options | -o <options>    Change the default PPD settings
          --use-qvx y|n               Whether to use the QVX GUI for the printer
          --planetpress y|n           Enable PlanetPress forms processing for the queue
)";

constexpr const char* kPrintUsageCommon =
    R"(Usage: %s [ options ] [ filename ]
Options common to both LPR and SysV Styles
    --no-gui                    Do not present the normal Lumivex QVX GUI
    -o <option=value[,option=value...]>   Set ppd options
    -n #                        Number of copies
    -d <queue>                  Select print queue
    -c                          Print a copy
    filename                    If  present,  print  this  file
                                Otherwise,  print information
                                presented on stdin
)";

constexpr const char* kPrintUsageStyles = R"(
SysV Style Options
    -q #                        Set print job priority [same as other unix  priorities]
    -P <range>                  Page   range  to  print

LPR Style Options
    -K, -# #                    Number of copies. -n is preferred
    -C                          Set  print job priority [same as other unix priorities]
    -P                          Select print queue. -d is preferred.
    -Z <option=value[,option=value...]> Same as -o. -o is preferred
)";

std::string WithProgram(std::string text, const std::string& program) {
  return text.replace(text.find("%s"), 2, program);
}

TEST(Usage, ConfigToolTextIsExact) {
  EXPECT_EQ(lumivex::ConfigToolUsage("lumivexcfg"), kConfigToolUsage);
}

TEST(Usage, PrintCommandBriefEndsAfterTheCommonOptions) {
  EXPECT_EQ(lumivex::PrintCommandUsage("lumivexlp", 1),
            WithProgram(kPrintUsageCommon, "lumivexlp"));
}

TEST(Usage, PrintCommandWholeTextHoldsBothStyles) {
  EXPECT_EQ(lumivex::PrintCommandUsage("lumivexlp", 0),
            WithProgram(std::string(kPrintUsageCommon) + kPrintUsageStyles, "lumivexlp"));
}

TEST(Usage, ProgramNameIsTakenLiterallyAndCutToTheBuffer) {
  // A "%" in the name is text, not a conversion.
  EXPECT_EQ(lumivex::PrintCommandUsage("%n%s", 1).rfind("Usage: %n%s [ options ]", 0), 0u);
  const std::string long_name(5000, 'x');
  EXPECT_EQ(lumivex::ConfigToolUsage(long_name.c_str()).size(), 4095u);
  EXPECT_EQ(lumivex::PrintCommandUsage(long_name.c_str(), 0).size(), 2047u);
  EXPECT_EQ(lumivex::PrintCommandUsage(nullptr, 1).rfind("Usage:  [ options ]", 0), 0u);
}

}  // namespace
