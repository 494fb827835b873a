#include "config/printer_ppd.h"

#include <libxml/tree.h>
#include <strings.h>

#include <cerrno>

#include "config/core.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "config/scramble.h"
#include "config/xml_doc.h"
#include "ppd/marking.h"
#include "ppd/open_close.h"
#include "ppd/status.h"
#include "runtime/messages.h"
#include "runtime/settings.h"

namespace lumivex {

namespace {

bool IsOptionElement(xmlNodePtr node) {
  return node->type == XML_ELEMENT_NODE && strcasecmp(C(node->name), "option") == 0;
}

// Hands each stored option of an element to `apply` (name, value, scrambled).
template <typename Apply>
void ApplyStoredOptions(xmlNodePtr element, Apply apply) {
  if (!element) return;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (!IsOptionElement(child)) continue;
    std::optional<std::string> name = XmlProp(child, "name");
    if (!name) continue;
    if (std::optional<std::string> encvalue = XmlProp(child, "encvalue")) {
      std::optional<std::string> value = UnscrambleValue(encvalue->c_str(), name->c_str());
      apply(name->c_str(), value->c_str(), 1);
    } else if (std::optional<std::string> value = XmlProp(child, "value")) {
      apply(name->c_str(), value->c_str(), 0);
    }
  }
}

}  // namespace

std::optional<std::string> PrinterPpdFilePath(const Printer* printer) {
  if (!printer || printer->ppd_path.empty()) return std::nullopt;
  if (printer->ppd_path.front() == '/') return printer->ppd_path;
  return InstallPath(printer->ppd_path);
}

int LoadPrinterPpd(Printer* printer) {
  if (!printer || printer->ppd_path.empty() || printer->ppd || (printer->flags & kPrinterPpdFailed))
    return 0;
  // A relative path without an install directory names no file yet: that is
  // not a missing PPD.
  std::optional<std::string> path = PrinterPpdFilePath(printer);
  if (!path) return 0;

  errno = 0;
  PpdFilePtr ppd = PpdOpenFile(path->c_str());
  if (!ppd) {
    const int error = errno;
    if (WarnOnPpdFailure() && !(printer->flags & kPrinterPpdWarned))
      Message(Translate("Warning: Unable to load PPD file for printer %s\n"),
              printer->queue_name.c_str());
    printer->flags |= kPrinterPpdWarned;
    // Missing means not there (or there and no PPD). A file that could not
    // be opened for another reason (permissions being fixed, descriptors
    // running out) is tried again at the next use, without a new warning.
    const int status = PpdLastError(nullptr);
    if (status == kPpdFileOpenError ? error == ENOENT : status != kPpdAllocError)
      printer->flags |= kPrinterPpdFailed;
    return 0;
  }
  printer->flags &= static_cast<std::uint8_t>(~(kPrinterPpdFailed | kPrinterPpdWarned));
  printer->ppd = std::move(ppd);
  PpdMarkDefaults(printer->ppd.get());

  ApplyStoredOptions(printer->global_element,
                     [printer](const char* name, const char* value, int scrambled) {
                       SetPrinterOption(printer, name, value, 0, 0, scrambled);
                     });
  ApplyStoredOptions(printer->user_element,
                     [printer](const char* name, const char* value, int scrambled) {
                       SetUserPrinterOption(printer, name, value, 0, scrambled);
                     });
  PpdMarkQueueOptions(printer->queue);
  return 1;
}

PpdFile* PrinterPpd(Printer* printer) {
  if (!printer) return nullptr;
  LoadPrinterPpd(printer);
  return printer->ppd.get();
}

void MarkPrinterPpdDefaults(Printer* printer) {
  if (printer && printer->ppd) PpdMarkDefaults(printer->ppd.get());
}

}  // namespace lumivex
