#include "config/printer_binding.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/xml_doc.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/settings.h"

namespace lumivex {

namespace {

constexpr const char* kUserConfigVersion = "2.5.6";

xmlNodePtr NewUserPrinterElement(xmlNodePtr root, const Printer& printer, const char* text) {
  xmlNodePtr element = xmlNewChild(root, nullptr, X("printer"), text ? X(text) : nullptr);
  if (element) xmlSetProp(element, X("queue"), X(printer.queue_name.c_str()));
  return element;
}

}  // namespace

std::optional<std::string> PrinterElementQueue(xmlNodePtr node, PrinterDocument document) {
  if (!IsElement(node, "printer")) return std::nullopt;
  std::optional<std::string> queue = XmlProp(node, "queue");
  if (queue && document == PrinterDocument::kGlobal && !XmlProp(node, "ppd")) return std::nullopt;
  return queue;
}

void PairPrinterElements(xmlNodePtr root, PrinterDocument document, const PrinterElementFn& fn) {
  struct Records {
    std::vector<Printer*> list;  // head first
    size_t taken = 0;
  };
  std::unordered_map<std::string, Records> by_name;
  for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer))
    by_name[printer->queue_name].list.push_back(printer);

  struct Pairing {
    xmlNodePtr element;
    Printer* printer = nullptr;
    bool named = false;
  };
  std::vector<Pairing> pairings;
  for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next)
    if (IsElement(child, "printer")) pairings.push_back({child});

  auto pair = [&](Pairing& pairing) {
    std::optional<std::string> queue = PrinterElementQueue(pairing.element, document);
    if (!queue) return;
    auto it = by_name.find(*queue);
    if (it == by_name.end()) return;
    pairing.named = true;
    Records& records = it->second;
    if (records.taken < records.list.size()) pairing.printer = records.list[records.taken++];
  };
  if (document == PrinterDocument::kGlobal) {
    for (auto it = pairings.rbegin(); it != pairings.rend(); ++it) pair(*it);
  } else {
    for (Pairing& pairing : pairings) pair(pairing);
  }
  for (const Pairing& pairing : pairings) fn(pairing.element, pairing.printer, pairing.named);
}

bool QueueAbsenceIsKnown() { return !PrintSystemFailed() && QueueListKnown(); }

void BuildPrinters(PrintSystem& driver, bool prune_unknown_queues) {
  xmlNodePtr root = xmlDocGetRootElement(GlobalConfig());
  if (!root) return;
  for (xmlNodePtr child = root->children; child;) {
    xmlNodePtr next = child->next;
    if (IsElement(child, "printer")) {
      std::optional<std::string> queue_name = PrinterElementQueue(child, PrinterDocument::kGlobal);
      if (!queue_name) {
        Message("%s", Translate("Warning: skipping a printer without a queue or PPD file."));
        child = next;
        continue;
      }
      Queue* queue = driver.FindQueue(queue_name->c_str());
      if (!queue && prune_unknown_queues) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        if (ConfigIsWritable()) SetGlobalConfigChanged(1);
        child = next;
        continue;
      }
      std::string ppd = *XmlProp(child, "ppd");
      auto printer = std::make_unique<Printer>();
      printer->global_element = child;
      printer->queue_name = *queue_name;
      if (ppd.starts_with("/"))
        printer->ppd_path = ppd;
      else
        printer->ppd_path = InstallPath(ppd).value_or(ppd);
      printer->queue = queue;
      AddPrinter(std::move(printer));
    }
    child = next;
  }
}

void BindUserConfig() {
  // A per-user file that exists but does not parse is left alone: no new
  // document is made to be saved over it.
  if (!UserConfig() && UserConfigUnusable()) return;
  if (!UserConfig()) {
    if (XmlDoc doc = ParseConfigFile(UserConfigPath())) {
      SetUserConfig(std::move(doc));
      LoadGlobalOptions(UserConfig());
    }
  }
  if (xmlDocPtr doc = UserConfig()) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) return;
    std::optional<std::string> version = XmlProp(root, "version");
    int major = 0, minor = 0, patch = 0;
    if (version) ParseVersion(version->c_str(), &major, &minor, &patch);
    if (!version || major * 100 + minor < 205)
      xmlSetProp(root, X("version"), X(kUserConfigVersion));
    // An element of a printer the configuration does not have goes, unless
    // the print system's list of queues is in doubt.
    bool prune = QueueAbsenceIsKnown();
    PairPrinterElements(root, PrinterDocument::kUser,
                        [prune](xmlNodePtr element, Printer* printer, bool named) {
                          if (printer) {
                            printer->user_element = element;
                          } else if (!named && prune) {
                            xmlUnlinkNode(element);
                            xmlFreeNode(element);
                            SetUserConfigChanged(1);
                          }
                        });
    for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer)) {
      if (printer->user_element) continue;
      printer->user_element = NewUserPrinterElement(root, *printer, nullptr);
      SetUserConfigChanged(1);
    }
    return;
  }

  XmlDoc doc(xmlNewDoc(X("1.0")));
  if (!doc) return;
  xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X("lumivex"), nullptr);
  if (!root) return;
  xmlDocSetRootElement(doc.get(), root);
  xmlSetProp(root, X("version"), X(kUserConfigVersion));
  for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer))
    printer->user_element = NewUserPrinterElement(root, *printer, "\n\t");
  SetUserConfig(std::move(doc));
  SetUserConfigChanged(1);
}

}  // namespace lumivex
