#include "jobs/backend_init.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/core.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_ppd.h"
#include "config/queue_option_parse.h"
#include "jobs/bsd_options_file.h"
#include "jobs/core_init.h"
#include "printsys/print_system.h"
#include "runtime/job_values.h"
#include "runtime/messages.h"
#include "runtime/signals.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

void ParseCommaOptions(Queue* queue, const char* text) {
  std::string words(text);
  std::replace(words.begin(), words.end(), ',', ' ');
  ParseQueueOptions(queue, words.c_str(), 0, 1);
}

// BSD lpd gives "-n USER" after "-i", and the options file is judged by
// whose it is: the user the loop below ends up with.
const char* BsdJobUser(char* argv[]) {
  const char* user = nullptr;
  for (int i = 1; argv[i]; ++i)
    if (strncmp(argv[i], "-n", 2) == 0 && argv[i + 1]) user = argv[i + 1];
  return user;
}

}  // namespace

const char* SpoolerPrinterName(char* argv[]) {
  if (const char* name = getenv("PRINTER")) return name;
  const char* name = nullptr;
  for (int i = 1; argv[i]; ++i)
    if (strncmp(argv[i], "-P", 2) == 0) name = argv[i] + 2;
  if (name) return name;
  if (char* entry = getenv("PRINTCAP_ENTRY")) {
    entry[strcspn(entry, "\n:|")] = '\0';
    return entry;
  }
  return nullptr;
}

void ApplyJobArguments(Printer* printer, char* argv[], int print_system, bool use_j) {
  Queue* queue = PrinterQueue(printer);
  const char* bsd_user = print_system == kPrintSystemBsd ? BsdJobUser(argv) : nullptr;
  for (int i = 1; argv[i]; ++i) {
    char* argument = argv[i];
    if (argument[0] != '-') continue;
    switch (argument[1]) {
      case 'J':
        SetJobTitle(BaseName(argument + 2));
        break;
      case 'Z':
        ParseCommaOptions(queue, argument + 2);
        break;
      case 'i':
        if (print_system == kPrintSystemBsd)
          ReadBsdOptionsFile(queue, argument + 2, &argv[i], bsd_user);
        break;
      case 'j':
        // The next argument is parsed here and still looked at on its own.
        // LPRng's "-j<number>" carries its value: what follows is not it.
        if (use_j && argument[2] == '\0' && argv[i + 1])
          ParseQueueOptions(queue, argv[i + 1], 0, 1);
        break;
      case 'n':
        if (print_system == kPrintSystemLprng)
          SetJobUser(argument + 2);
        else if (print_system == kPrintSystemBsd && argv[i + 1])
          SetJobUser(argv[i + 1]);
        break;
      default:
        break;
    }
  }
}

Printer* BackendInit(int, char* argv[]) {
  if (!CoreInitFromEnv(argv[0], LogMessageV, 0, 0, 0, 1)) {
    fputs(Translate("FATAL: Lumivex subsystem init failed.\n"), stderr);
    return nullptr;
  }
  const char* name = SpoolerPrinterName(argv);
  setbuf(stdout, nullptr);
  SetSignalHandler(SIGPIPE, SIG_IGN);
  if (!name) {
    Message("%s", Translate("No printer specified!\n"));
    return nullptr;
  }
  Printer* printer = FindPrinter(name);
  if (!printer) {
    Message(Translate("Unable to locate printer '%s'\n"), name);
    return nullptr;
  }
  PrintSystem* system = CurrentPrintSystem();
  ApplyJobArguments(printer, argv, system ? system->id() : 0, IsTrue(GetGlobalOption("use-j")));
  PpdMarkQueueOptions(PrinterQueue(printer));
  return printer;
}

}  // namespace lumivex
