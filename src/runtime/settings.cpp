#include "runtime/settings.h"

#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/stored_text.h"
#include "runtime/users.h"
#include "runtime/xml_file.h"

namespace lumivex {

namespace {

constexpr char kSystemSettingsPath[] = "/etc/tessarin.conf";
constexpr char kUserSettingsName[] = ".tessarinrc";
constexpr char kProductName[] = "lumivex";
// The maker's shared set-up tool, one directory above the install bin directory.
constexpr char kSuiteSetupTool[] = "tessarin-setup";

// A settings document's need to be written. Only a change somebody asked
// for is worth a message when it cannot be saved (an unprivileged program
// cannot create a missing system file, and need not say so), and that
// message is given once, not at every later save.
struct Pending {
  bool changed = false;    // must be written by the next save
  bool requested = false;  // a change somebody asked for is among it
  bool reported = false;   // its failure was reported already

  void Note(bool by_request) {
    changed = true;
    if (by_request) {
      requested = true;
      reported = false;
    }
  }
  void Clear() { *this = Pending(); }
  // True when a failed save should be reported now.
  bool ReportFailure() {
    if (!requested || reported) return false;
    reported = true;
    return true;
  }
};

struct SettingsState {
  XmlDoc system_settings;
  XmlDoc user_settings;
  xmlNodePtr system_product = nullptr;
  xmlNodePtr user_product = nullptr;
  Pending system_changed;
  Pending user_changed;
  bool system_writable = false;
  std::string user_path;  // where the user document was read from
  std::optional<std::string> install_dir;
};

// Never destroyed: the documents must not be freed behind libxml2's back at
// exit; FreeSettings frees them.
SettingsState& State() {
  static SettingsState* state = new SettingsState;
  return *state;
}

std::optional<std::string> GetProp(xmlNodePtr node, const char* name) {
  std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlGetProp(node, X(name)), xmlFree);
  if (!value) return std::nullopt;
  return std::string(C(value.get()));
}

bool IsElement(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && strcmp(C(node->name), name) == 0;
}

XmlDoc NewSettingsDocument() {
  XmlDoc doc(xmlNewDoc(X("1.0")));
  if (!doc) return doc;
  xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X("tessarin"), nullptr);
  if (!root) return nullptr;
  xmlDocSetRootElement(doc.get(), root);
  xmlSetProp(root, X("version"), X("1.0"));
  return doc;
}

xmlNodePtr FindOrAddProduct(xmlDocPtr doc, Pending* changed) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) return nullptr;
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (IsElement(child, kProductName)) return child;
  }
  changed->Note(false);
  return xmlNewChild(root, nullptr, X(kProductName), nullptr);
}

// How a settings file stands: missing (a new document may take its place),
// read, or present but unusable (reported; never replaced).
enum class FileState { kMissing, kRead, kBroken };

// Only the system file may be something other than a regular file: then a
// new document takes its place (the save refuses to replace it).
FileState LoadFile(const char* path, XmlDoc* doc, bool system_file) {
  XmlFile file = ReadXmlFile(path, XML_PARSE_NOBLANKS);
  *doc = std::move(file.doc);
  switch (file.state) {
    case XmlFileState::kRead:
      return FileState::kRead;
    case XmlFileState::kMissing:
      return FileState::kMissing;
    case XmlFileState::kNotRegular:
      return system_file ? FileState::kMissing : FileState::kBroken;
    default:
      return FileState::kBroken;
  }
}

int SetSetting(xmlNodePtr product, Pending* changed, const char* raw_name, const char* raw_value) {
  if (!product || !raw_name) return 0;
  StoredText name(raw_name), value(raw_value ? raw_value : "");
  if (!AllStorable(name.get(), {&name, &value})) return 0;
  for (xmlNodePtr child = product->children; child; child = child->next) {
    if (!IsElement(child, "option")) continue;
    if (GetProp(child, "name") == name.get()) {
      xmlSetProp(child, X("value"), X(value.get()));
      changed->Note(true);
      return 1;
    }
  }
  xmlNodePtr option = xmlNewChild(product, nullptr, X("option"), nullptr);
  if (!option) return 0;
  xmlSetProp(option, X("name"), X(name.get()));
  xmlSetProp(option, X("value"), X(value.get()));
  changed->Note(true);
  return 1;
}

// An empty `path` names no directory: paths formed from it would start at "/".
void ReadInstallDir() {
  SettingsState& state = State();
  state.install_dir.reset();
  if (state.system_product) state.install_dir = GetProp(state.system_product, "path");
  if (state.install_dir && state.install_dir->empty()) state.install_dir.reset();
}

}  // namespace

int LoadSettings(const char* install_dir, int user_mode) {
  LIBXML_TEST_VERSION
  SettingsState& state = State();

  if (!state.system_settings) {
    state.system_changed.Clear();
    state.system_writable = access(kSystemSettingsPath, W_OK) == 0;
    // A symbolic link is followed, so the file it names is read (and later
    // written) instead of being replaced by a new document.
    switch (LoadFile(kSystemSettingsPath, &state.system_settings, true)) {
      case FileState::kRead:
        break;
      case FileState::kBroken:
        fprintf(stderr, Translate("Error: Unable to parse %s\n"), kSystemSettingsPath);
        return 0;
      case FileState::kMissing:
        state.system_settings = NewSettingsDocument();
        if (!state.system_settings) return 0;
        state.system_changed.Note(false);
        break;
    }
    state.system_product = FindOrAddProduct(state.system_settings.get(), &state.system_changed);
  }
  if (state.system_writable && user_mode == kSettingsUserWhenSystemReadOnly) {
    user_mode = kSettingsSystemOnly;
  }

  bool user_failed = false;
  if (user_mode != kSettingsSystemOnly && !state.user_settings) {
    const std::string path = GetHomeDir() + "/" + kUserSettingsName;
    switch (LoadFile(path.c_str(), &state.user_settings, false)) {
      case FileState::kRead:
        break;
      case FileState::kBroken:
        // Somebody's settings: reported and left as they are.
        fprintf(stderr, Translate("Error: Unable to parse %s\n"), path.c_str());
        user_failed = true;
        break;
      case FileState::kMissing:
        state.user_settings = NewSettingsDocument();
        if (!state.user_settings) return 0;
        state.user_changed.Note(false);
        break;
    }
    if (state.user_settings) {
      state.user_path = path;
      state.user_product = FindOrAddProduct(state.user_settings.get(), &state.user_changed);
    }
  }

  ReadInstallDir();
  bool refused = false;
  if (install_dir && state.system_product && state.install_dir != install_dir) {
    // A directory name that cannot be stored as it is would name another
    // directory once converted.
    StoredText stored(install_dir);
    if (stored.storable() && stored.get() == install_dir) {
      xmlSetProp(state.system_product, X("path"), X(install_dir));
      state.system_changed.Note(true);
      ReadInstallDir();
    } else {
      fprintf(stderr,
              Translate(
                  "Unable to store the install directory %s: its name is not plain UTF-8 text.\n"),
              install_dir);
      refused = true;
    }
  }

  const int saved = SaveSettings();
  return user_failed || refused ? 0 : saved;
}

int SaveSettings() {
  SettingsState& state = State();
  int result = 1;
  // The two files are saved independently: a system file that this user
  // may not write does not hold the user's own file back.
  if (state.system_changed.changed && state.system_settings) {
    if (SaveXmlFile(kSystemSettingsPath, state.system_settings.get())) {
      state.system_changed.Clear();
    } else {
      if (state.system_changed.ReportFailure())
        fprintf(stderr, Translate("Unable to save configuration file: %s\n"), kSystemSettingsPath);
      result = 0;
    }
  }
  if (state.user_changed.changed && state.user_settings) {
    if (SaveXmlFile(state.user_path, state.user_settings.get())) {
      state.user_changed.Clear();
    } else {
      if (state.user_changed.ReportFailure())
        fprintf(stderr, Translate("Unable to save user configuration file: %s\n"),
                state.user_path.c_str());
      result = 0;
    }
  }
  return result;
}

int FreeSettings() {
  SaveSettings();
  SettingsState& state = State();
  state.system_product = nullptr;
  state.user_product = nullptr;
  state.system_settings.reset();
  state.user_settings.reset();
  state.system_changed.Clear();
  state.user_changed.Clear();
  state.user_path.clear();
  state.install_dir.reset();
  return 0;
}

const char* GetInstallDir() {
  const SettingsState& state = State();
  return state.install_dir ? state.install_dir->c_str() : nullptr;
}

std::optional<std::string> InstallPath(std::string_view relative) {
  const char* dir = GetInstallDir();
  if (!dir) return std::nullopt;
  std::string path(dir);
  path += '/';
  path += relative;
  return path;
}

int SetSystemSetting(const char* name, const char* value) {
  SettingsState& state = State();
  return SetSetting(state.system_product, &state.system_changed, name, value);
}

int SetUserSetting(const char* name, const char* value) {
  SettingsState& state = State();
  return SetSetting(state.user_product, &state.user_changed, name, value);
}

std::optional<std::string> FindSetting(const char* raw_name, xmlNodePtr product_element) {
  // Looked up in the form it was stored in.
  StoredText name(raw_name);
  if (!name.get() || !name.storable() || !product_element) return std::nullopt;
  for (xmlNodePtr child = product_element->children; child; child = child->next) {
    if (IsElement(child, "option") && GetProp(child, "name") == name.get()) {
      return GetProp(child, "value");
    }
  }
  return std::nullopt;
}

std::optional<std::string> GetSetting(const char* name) {
  const SettingsState& state = State();
  if (auto value = FindSetting(name, state.user_product)) return value;
  return FindSetting(name, state.system_product);
}

int RemoveProductSettings() {
  SettingsState& state = State();
  if (!state.system_settings) return 0;
  int result = 0;
  if (state.system_product) {
    xmlUnlinkNode(state.system_product);
    xmlFreeNode(state.system_product);
    state.system_product = nullptr;
    state.system_changed.Note(true);
    result = 1;
  }
  SaveSettings();
  bool product_left = false;
  if (xmlNodePtr root = xmlDocGetRootElement(state.system_settings.get())) {
    for (xmlNodePtr child = root->children; child && !product_left; child = child->next) {
      product_left = child->type == XML_ELEMENT_NODE && xmlHasProp(child, X("path"));
    }
  }
  if (!product_left) {
    if (unlink(kSystemSettingsPath) != 0) perror("unlink(/etc/tessarin.conf)");
    state.system_changed.Clear();
  }
  return result;
}

int CanWriteSystemSettings() { return State().system_writable ? 1 : 0; }

int AddToSuiteSetup(const char* first, const char* second, const char* third) {
  if (!State().system_product || !GetInstallDir()) return 0;
  std::vector<std::string> argv = {kSuiteSetupTool, kProductName, "add"};
  for (const char* argument : {first, second, third}) {
    if (!argument) break;  // the list ends at the first missing argument
    argv.emplace_back(argument);
  }
  const std::string tool = std::string("../") + kSuiteSetupTool;
  return RunTool(tool.c_str(), argv, nullptr, true, false) == 0 ? 1 : 0;
}

int RemoveXmlProp(xmlNodePtr element, const char* name) {
  if (!element || !name) return 0;
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    if (strcmp(C(attribute->name), name) == 0) {
      xmlRemoveProp(attribute);
      return 1;
    }
  }
  return 0;
}

}  // namespace lumivex
