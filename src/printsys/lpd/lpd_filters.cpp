// Repair of the filter lines of existing LPD queues after an update of the
// suite: the old PJL and PCL programs give way to the language filters, and
// a queue whose printer cannot take separate jobs spools to /dev/null.

#include <cstring>
#include <string>

#include "ppd/catalog.h"
#include "ppd/ppd.h"
#include "printsys/lpd/lpd_print_system.h"
#include "printsys/print_system_host.h"
#include "printsys/printcap/printcap.h"
#include "runtime/messages.h"
#include "runtime/path_search.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace lumivex {

int LpdDriver::RewriteFilters() {
  PrintSystemHost& host = CurrentPrintSystemHost();
  if (host.PrinterCount() == 0) return 1;
  host.ForEachBoundPrinter([this](const HostPrinter& printer) {
    auto* queue = static_cast<LpdQueue*>(printer.queue);
    if (!state.queues.Contains(queue) || !queue->entry) return;
    RepairFilter(printer, PrintcapFindCapability(queue->entry, "if"));
    RepairFilter(printer, PrintcapFindCapability(queue->entry, "lp"));
  });
  Commit();
  return 1;
}

void LpdDriver::RepairFilter(const HostPrinter& printer, PrintcapCapability* capability) {
  if (!capability || !capability->value) return;
  std::string& value = *capability->value;
  const bool is_lp = capability->name == "lp";
  PpdCatalogEntry entry;
  auto catalog = [&]() -> const PpdCatalogEntry* {
    return printer.ppd_path ? PpdCatalogReadEntry(printer.ppd_path, &entry) : nullptr;
  };
  const char* base = BaseName(value.c_str());
  if (std::strcmp(base, "pjlhdr") == 0 || std::strcmp(base, "pclprint") == 0) {
    std::string pdl;
    if (printer.ppd && printer.ppd->printer_language)
      pdl = *printer.ppd->printer_language;
    else if (const PpdCatalogEntry* found = catalog())
      pdl = found->language;
    if (pdl.empty()) return;
    const char* install = GetInstallDir();
    const std::string filters = std::string(install ? install : "") + "/filters/";
    std::string filter;
    if (pdl == "PS") {
      filter = filters + "lumivex-ps";
    } else if (pdl.compare(0, 3, "PCL") == 0) {
      filter = filters + "lumivex-pcl";
    } else {
      filter = filters + "lumivex-" + pdl;
      if (!IsExecutableFile(filter))
        Message(Translate("Unsupported PDL: %s. You may not be able to print to queue '%s'."),
                pdl.c_str(), printer.queue_name ? printer.queue_name : "");
    }
    value = (is_lp ? "|" : "") + filter;
    return;
  }
  // Only an output program goes: a device or the file of a "file:" queue is
  // where the jobs end up, and /dev/null in its place would lose them.
  if (!is_lp || value.starts_with('/')) return;
  bool spool_to_null;
  if (printer.ppd) {
    spool_to_null = printer.ppd->no_separate_jobs == 0;
  } else {
    const PpdCatalogEntry* found = catalog();
    spool_to_null = !found || found->no_separate_jobs == 0;
  }
  if (spool_to_null) value = "/dev/null";
}

}  // namespace lumivex
