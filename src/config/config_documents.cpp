#include "config/config_documents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "config/printer.h"
#include "config/printer_binding.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "config/scramble.h"
#include "printsys/queue.h"
#include "runtime/handles.h"
#include "runtime/settings.h"
#include "runtime/stored_text.h"
#include "runtime/users.h"
#include "runtime/xml_file.h"

namespace lumivex {

namespace {

XmlDoc g_global_config;
XmlDoc g_user_config;
int g_global_changed = 0;
int g_user_changed = 0;
int g_auto_save = 1;
int g_config_writable = 0;
int g_user_config_unusable = 0;

// Saves through a temporary file beside the target; the size written, or -1.
// A file made anew gets new_mode when one is given.
int SaveDocument(const std::string& path, xmlDocPtr doc,
                 std::optional<mode_t> new_mode = std::nullopt) {
  struct stat before;
  const bool made = new_mode && lstat(path.c_str(), &before) != 0 && errno == ENOENT;
  if (!SaveXmlFile(path, doc, made ? new_mode : std::nullopt)) return -1;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_size);
}

}  // namespace

xmlDocPtr GlobalConfig() { return g_global_config.get(); }
xmlDocPtr UserConfig() { return g_user_config.get(); }
void SetGlobalConfig(XmlDoc doc) { g_global_config = std::move(doc); }
void SetUserConfig(XmlDoc doc) { g_user_config = std::move(doc); }

int GlobalConfigChanged() { return g_global_changed; }
int UserConfigChanged() { return g_user_changed; }
void SetGlobalConfigChanged(int changed) { g_global_changed = changed; }
void SetUserConfigChanged(int changed) { g_user_changed = changed; }
int AutoSave() { return g_auto_save; }
void SetAutoSaveFlag(int on) { g_auto_save = on; }

int ConfigIsWritable() { return g_config_writable; }
int HasUserConfig() { return g_user_config ? 1 : 0; }

std::optional<std::string> GlobalConfigSavePath() { return InstallPath("tessarinprinter.cfg"); }

std::string UserConfigPath() { return GetHomeDir() + "/.tessarinprintrc"; }

int UserConfigUnusable() { return g_user_config_unusable; }

void OpenConfigFiles(const char* path, MessageHandlerFn handler, int user_mode) {
  SetMessageHandler(handler);
  g_config_writable = path && access(path, W_OK) == 0 ? 1 : 0;
  LoadSettings(nullptr, user_mode);
  if (!g_global_config && path) {
    XmlFileState state;
    g_global_config = ParseConfigFile(path, &state);
    // Standard input, a FIFO or a device is never taken for the configuration.
    if (state == XmlFileState::kNotRegular)
      Message(Translate("Unable to read %s: the configuration is read only from a regular file."),
              path);
  }
  if (user_mode != 0 && !g_user_config) {
    XmlFileState state;
    const std::string user_path = UserConfigPath();
    g_user_config = ParseConfigFile(user_path, &state);
    // The user's file is there but cannot be used: it is left as it is, never
    // replaced by a new one at exit.
    g_user_config_unusable = state != XmlFileState::kRead && state != XmlFileState::kMissing;
    if (g_user_config_unusable)
      Message(Translate("Failed to parse XML file: %s"), user_path.c_str());
  }
}

void SaveConfig() {
  if (!g_auto_save) return;
  if (g_global_changed) {
    // Without an install directory there is no place to save to.
    std::optional<std::string> path = GlobalConfigSavePath();
    if (path && SaveDocument(*path, g_global_config.get()) >= 0)
      g_global_changed = 0;
    else
      Message("%s", Translate("Unable to save global configuration file."));
  }
  if (g_user_changed && g_user_config) {
    // It holds the user's passwords, scrambled only: made anew, it is theirs
    // alone to read.
    if (SaveDocument(UserConfigPath(), g_user_config.get(), 0600) >= 0)
      g_user_changed = 0;
    else
      Message("%s", Translate("Unable to save user configuration file."));
  }
  SaveSettings();
}

int CreateGlobalConfig(const char* system) {
  std::optional<std::string> path = GlobalConfigSavePath();
  if (!path) return -1;
  // A link is followed: saving writes through it, so a usable file behind
  // one must be kept just like a file in its place.
  struct stat info;
  if (stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (ParseConfigFile(*path)) return 0;
    std::string backup = *path + ".bak";
    if (rename(path->c_str(), backup.c_str()) != 0) {
      // Writing on would destroy the only copy of the old file.
      perror("rename");
      return -1;
    }
  }
  XmlDoc doc(xmlNewDoc(X("1.0")));
  if (!doc) return -1;
  xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X("lumivex"), nullptr);
  if (!root) return -1;
  xmlDocSetRootElement(doc.get(), root);
  if (!SetStoredProp(root, "system", system ? system : "")) return -1;
  xmlSetProp(root, X("version"), X("2.5.6"));
  return SaveDocument(*path, doc.get());
}

namespace {

// One number as "%d" reads it (white space, a sign, digits), held within
// +-kVersionBound so that sums like major * 100 + minor cannot overflow.
constexpr int kVersionBound = 1000000;

bool ReadVersionNumber(const char** cursor, int* number) {
  const char* p = *cursor;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  int value = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p)
    value = std::min(kVersionBound, value * 10 + (*p - '0'));
  *number = negative ? -value : value;
  *cursor = p;
  return true;
}

}  // namespace

void ParseVersion(const char* text, int* major, int* minor, int* patch) {
  // "%d.%d.%d", and "%d.%d" when fewer than three numbers are read: numbers
  // that cannot be read are 0.
  int parts[3] = {0, 0, 0};
  const char* cursor = text;
  for (int i = 0; cursor && i < 3; ++i) {
    if (i > 0 && *cursor++ != '.') break;
    if (!ReadVersionNumber(&cursor, &parts[i])) break;
  }
  if (major) *major = parts[0];
  if (minor) *minor = parts[1];
  if (patch) *patch = parts[2];
}

void GetConfigVersion(int* major, int* minor, int* patch) {
  xmlNodePtr root = g_global_config ? xmlDocGetRootElement(g_global_config.get()) : nullptr;
  std::optional<std::string> version = XmlProp(root, "version");
  if (version) ParseVersion(version->c_str(), major, minor, patch);
}

void SetConfigVersion(const char* version) {
  xmlNodePtr root = g_global_config ? xmlDocGetRootElement(g_global_config.get()) : nullptr;
  if (!root || !version) return;
  if (!SetStoredProp(root, "version", version)) return;
  g_global_changed = 1;
}

int ExportConfig(const char* path) {
  if (!g_global_config || !path) return -1;
  XmlDoc copy(xmlCopyDoc(g_global_config.get(), 1));
  if (!copy) return -1;
  if (xmlNodePtr root = xmlDocGetRootElement(copy.get())) {
    for (xmlNodePtr child = root->children; child;) {
      xmlNodePtr next = child->next;
      if (!IsElement(child, "printer")) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
      child = next;
    }
  }
  return SaveDocument(path, copy.get());
}

namespace {

// Applies the `option` children of an element (any letter case) to a printer.
template <typename Apply>
void ApplyOptionChildren(xmlNodePtr element, Apply apply) {
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || strcasecmp(C(child->name), "option") != 0) continue;
    std::optional<std::string> name = XmlProp(child, "name");
    if (!name) continue;
    if (std::optional<std::string> encvalue = XmlProp(child, "encvalue")) {
      std::optional<std::string> value = UnscrambleValue(encvalue->c_str(), name->c_str());
      apply(name->c_str(), value ? value->c_str() : nullptr, 1);
    } else {
      std::optional<std::string> value = XmlProp(child, "value");
      apply(name->c_str(), value ? value->c_str() : nullptr, 0);
    }
  }
}

// A reloaded element becomes the printer's, and its options the printer's
// current ones.
void RebindGlobalElement(Printer* printer, xmlNodePtr element) {
  printer->global_element = element;
  MarkPrinterPpdDefaults(printer);
  ClearQueueOptions(printer->queue);
  ApplyOptionChildren(element, [printer](const char* name, const char* value, int scrambled) {
    SetPrinterOption(printer, name, value, 0, 0, scrambled);
  });
}

void RebindUserElement(Printer* printer, xmlNodePtr element) {
  printer->user_element = element;
  ApplyOptionChildren(element, [printer](const char* name, const char* value, int scrambled) {
    SetUserPrinterOption(printer, name, value, 0, scrambled);
  });
}

}  // namespace

int ReloadConfig() {
  if (!g_global_config) return 0;
  std::optional<std::string> path = GlobalConfigSavePath();
  XmlDoc global = path ? ParseConfigFile(*path) : nullptr;
  if (!global) {
    // The loaded document stays, so no printer points into freed memory.
    Message("%s", Translate("Failed to reload the global configuration."));
    return 0;
  }

  // Bind the printers to the new elements before the old document goes,
  // by the rule start-up made them by.
  std::unordered_set<Printer*> rebound;
  PairPrinterElements(xmlDocGetRootElement(global.get()), PrinterDocument::kGlobal,
                      [&rebound](xmlNodePtr element, Printer* printer, bool) {
                        if (!printer) return;
                        RebindGlobalElement(printer, element);
                        rebound.insert(printer);
                      });
  // A printer whose element is gone from the file is gone from the
  // configuration.
  for (Printer* printer = FirstPrinter(); printer;) {
    Printer* next = NextPrinter(printer);
    if (!rebound.contains(printer)) RemovePrinterRecord(printer);
    printer = next;
  }
  g_global_config = std::move(global);

  if (g_user_config) {
    XmlDoc user = ParseConfigFile(UserConfigPath());
    if (!user) {
      Message("%s", Translate("Failed to reload the user configuration."));
    } else {
      for (Printer* printer = FirstPrinter(); printer; printer = NextPrinter(printer))
        printer->user_element = nullptr;
      PairPrinterElements(xmlDocGetRootElement(user.get()), PrinterDocument::kUser,
                          [](xmlNodePtr element, Printer* printer, bool) {
                            if (printer) RebindUserElement(printer, element);
                          });
      g_user_config = std::move(user);
      g_user_changed = 0;
    }
  }
  g_global_changed = 0;
  return 1;
}

}  // namespace lumivex
