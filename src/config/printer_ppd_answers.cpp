// What a printer's PPD says about it, with the constant answers for a
// printer whose PPD cannot be loaded.
#include <cstdlib>
#include <cstring>

#include "config/core.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "ppd/marking.h"
#include "ppd/page_sizes.h"
#include "printsys/print_system.h"

namespace lumivex {

namespace {

constexpr const char* kDefaultInfoUrl = "https://www.lumivex.org/printers/";

const char* TextOf(const PpdOwnedText& text) { return text ? text->c_str() : nullptr; }

}  // namespace

const char* PrinterModel(Printer* printer) {
  PpdFile* ppd = PrinterPpd(printer);
  return ppd ? TextOf(ppd->modelname) : nullptr;
}

const char* PrinterDescription(Printer* printer) {
  PrintSystem* driver = CurrentPrintSystem();
  // The driver describes its own queues; a printer without one falls back
  // to its PPD.
  if (driver && (driver->capabilities() & PS_CAP_DESCRIPTIONS) && printer && printer->queue)
    return driver->GetQueueDescription(printer->queue);
  PpdFile* ppd = PrinterPpd(printer);
  const char* nickname = ppd ? TextOf(ppd->nickname) : nullptr;
  return nickname ? nickname : "<none>";
}

const char* PrinterLanguage(Printer* printer) {
  PpdFile* ppd = PrinterPpd(printer);
  const char* language = ppd ? TextOf(ppd->printer_language) : nullptr;
  if (!language || !*language) return "PS";
  return strncmp(language, "ext", 3) == 0 ? "Command" : language;
}

const char* PrinterMIB(const Printer* printer) {
  const char* mib = printer && printer->ppd ? TextOf(printer->ppd->mib) : nullptr;
  return mib ? mib : "standard";
}

const char* PrinterInfoURL(Printer* printer) {
  PpdFile* ppd = PrinterPpd(printer);
  const char* url = ppd ? TextOf(ppd->url) : nullptr;
  return url && *url ? url : kDefaultInfoUrl;
}

int PrinterPageWidth8(Printer* printer) {
  PpdFile* ppd = PrinterPpd(printer);
  return ppd ? static_cast<int>(8 * PpdPageWidth(ppd, nullptr)) : 0;
}

int PrinterResolution(Printer* printer) {
  PpdFile* ppd = PrinterPpd(printer);
  if (!ppd) return 0;
  for (const char* keyword : {"Resolution", "JCLResolution", "EFDevRes"}) {
    if (PpdChoice* choice = PpdFindMarkedChoice(ppd, keyword))
      return static_cast<int>(strtol(choice->choice.c_str(), nullptr, 10));
  }
  return 0;
}

const char* DefaultPageSize(Printer* printer) {
  if (const char* size = GetCurrentOptionValue(printer, "PageSize")) return size;
  return DefaultIsLetter() ? "Letter" : "A4";
}

Printer* FindPrinterByModel(const char* text) {
  if (!text) return nullptr;
  for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer)) {
    PpdFile* ppd = PrinterPpd(printer);
    if (!ppd) continue;
    const char* id = ppd->identify ? ppd->identify->c_str() : TextOf(ppd->modelname);
    if (id && strstr(text, id)) return printer;
  }
  return nullptr;
}

}  // namespace lumivex
