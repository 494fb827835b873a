#include <libxml/xmlversion.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config_documents.h"
#include "config/core.h"
#include "config/core_state.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "printsys/print_system.h"
#include "runtime/settings.h"
#include "runtime/signals.h"
#include "runtime/users.h"

namespace lumivex {

namespace {

constexpr const char* kDefaultConfigPath = "/etc/tessarinprinter.cfg";
constexpr const char* kUserConfigVersion = "2.5.6";

const char* g_program_name = nullptr;
int g_warn_on_ppd_failure = 1;

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// One record per `printer` element, newest first; with require_queue the
// elements of queues the driver does not list are dropped.
void BuildPrinters(PrintSystem& driver, bool prune_unknown_queues) {
  xmlNodePtr root = xmlDocGetRootElement(GlobalConfig());
  if (!root) return;
  for (xmlNodePtr child = root->children; child;) {
    xmlNodePtr next = child->next;
    if (IsElement(child, "printer")) {
      std::optional<std::string> queue_name = XmlProp(child, "queue");
      std::optional<std::string> ppd = XmlProp(child, "ppd");
      if (!queue_name || !ppd) {
        Message("%s", Translate("Warning: skipping a printer without a queue or PPD file."));
        child = next;
        continue;
      }
      Queue* queue = driver.FindQueue(queue_name->c_str());
      if (!queue && prune_unknown_queues && !PrintSystemFailed()) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        if (ConfigIsWritable()) SetGlobalConfigChanged(1);
        child = next;
        continue;
      }
      auto printer = std::make_unique<Printer>();
      printer->global_element = child;
      printer->queue_name = *queue_name;
      if (ppd->starts_with("/"))
        printer->ppd_path = *ppd;
      else
        printer->ppd_path = InstallPath(*ppd).value_or(*ppd);
      printer->queue = queue;
      AddPrinter(std::move(printer));
    }
    child = next;
  }
}

xmlNodePtr NewUserPrinterElement(xmlNodePtr root, const Printer& printer, const char* text) {
  xmlNodePtr element = xmlNewChild(root, nullptr, X("printer"), text ? X(text) : nullptr);
  if (element) xmlSetProp(element, X("queue"), X(printer.queue_name.c_str()));
  return element;
}

// Binds each printer to its element of the per-user document, making the
// document (or missing elements) as needed.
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
    if (!version || major * 100 + minor < 205) xmlSetProp(root, X("version"), X(kUserConfigVersion));
    for (xmlNodePtr child = root->children; child;) {
      xmlNodePtr next = child->next;
      if (IsElement(child, "printer")) {
        std::optional<std::string> queue = XmlProp(child, "queue");
        if (Printer* printer = FindPrinter(queue ? queue->c_str() : nullptr)) {
          printer->user_element = child;
        } else if (!PrintSystemFailed()) {
          xmlUnlinkNode(child);
          xmlFreeNode(child);
          SetUserConfigChanged(1);
        }
      }
      child = next;
    }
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

}  // namespace

void SetProgramName(const char* name) { g_program_name = name; }
const char* ProgramName() { return g_program_name; }
void SetWarnOnPpdFailure(int warn) { g_warn_on_ppd_failure = warn; }
int WarnOnPpdFailure() { return g_warn_on_ppd_failure; }

int SetAutoSave(int on) {
  SetAutoSaveFlag(on);
  return on;
}

int ConfiguredPrintSystem() {
  static constexpr const char* kSystems[] = {"cups", "lprng", "bsd", "gnu", "solaris", "hpux",
                                             "aix",  "aix-enq", "irix", "sco", "pdq"};
  xmlDocPtr doc = GlobalConfig();
  std::optional<std::string> system = XmlProp(doc ? xmlDocGetRootElement(doc) : nullptr, "system");
  if (!system) return 0;
  for (int i = 0; i < static_cast<int>(std::size(kSystems)); ++i)
    if (strcasecmp(system->c_str(), kSystems[i]) == 0) return i + 1;
  return 0;
}

int CoreInit(const char* config_path, MessageHandlerFn handler, int user_mode, int open_arg,
             int require_queue, int warn_on_ppd_failure) {
  LIBXML_TEST_VERSION
  InstallSignalHandlers(g_program_name);
  OpenConfigFiles(config_path, handler, user_mode);
  if (!GlobalConfig()) {
    Message(Translate("Failed to parse XML file: %s"), config_path ? config_path : "");
    return 0;
  }
  DetectPaperDefault();
  SetWarnOnPpdFailure(warn_on_ppd_failure);

  PrintSystem* driver = SelectPrintSystem(ConfiguredPrintSystem());
  if (!driver) {
    fputs(Translate("FATAL: Could not configure the printing system backend!\n"), stderr);
    return 0;
  }
  SetGlobalConfigChanged(0);
  SetUserConfigChanged(0);
  driver->Init();
  LoadGlobalOptions(GlobalConfig());
  if (user_mode != 0 && UserConfig()) LoadGlobalOptions(UserConfig());

  int result = driver->Open(open_arg);

  // After a failed Open the driver's queue list says nothing, so nothing is
  // pruned on its word.
  BuildPrinters(*driver, require_queue != 0 && result != 0);
  if (user_mode != 0) BindUserConfig();

  if (result != 0) atexit(CoreShutdown);
  return result;
}

int CoreInitFromEnv(const char* program_name, MessageHandlerFn handler, int user_mode,
                    int open_arg, int require_queue, int warn_on_ppd_failure) {
  SetProgramName(program_name);
  const char* env = getenv("LUMIVEX_CONFIG");
  std::string path = env ? env : kDefaultConfigPath;
  if (path.size() > 4095) path.resize(4095);
  return CoreInit(path.c_str(), handler, user_mode, open_arg, require_queue, warn_on_ppd_failure);
}

int CoreInitDefault(MessageHandlerFn handler) {
  return CoreInit(kDefaultConfigPath, handler, 0, 0, 0, 1);
}

}  // namespace lumivex
