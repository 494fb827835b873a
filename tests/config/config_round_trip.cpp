#include "config/config_round_trip.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "config/config_documents.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_binding.h"
#include "config/xml_doc.h"
#include "harness/round_trip_input.h"
#include "harness/sandbox.h"
#include "printsys/print_system.h"
#include "runtime/messages.h"
#include "runtime/settings.h"

namespace config_round_trip {

namespace {

using namespace lumivex;

struct NamedQueue : Queue {
  explicit NamedQueue(std::string n) : name(std::move(n)) {}
  std::string name;
};

// Knows every queue whose name starts with a letter from a to m.
class RoundTripDriver : public PrintSystem {
 public:
  RoundTripDriver() : PrintSystem(1, "CUPS", 0, {0, 0, 0}) {}
  Queue* FindQueue(const char* name) override {
    if (!name || name[0] < 'a' || name[0] > 'm') return nullptr;
    std::unique_ptr<NamedQueue>& queue = queues_[name];
    if (!queue) queue = std::make_unique<NamedQueue>(name);
    return queue.get();
  }
  int IsValidQueue(Queue* queue) override {
    for (const auto& [name, mine] : queues_)
      if (mine.get() == queue) return 1;
    return 0;
  }
  int CompareQueueName(Queue* queue, const char* name) override {
    return strcmp(static_cast<NamedQueue*>(queue)->name.c_str(), name);
  }
  const char* GetQueueName(Queue* queue) override {
    return queue ? static_cast<NamedQueue*>(queue)->name.c_str() : "";
  }
  int Close() override {
    queues_.clear();
    return 1;
  }

 private:
  std::map<std::string, std::unique_ptr<NamedQueue>> queues_;
};

RoundTripDriver g_driver;
std::string g_read_path;

int Quiet(const char*, va_list) { return 0; }

std::string_view Text(const xmlChar* text) {
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Length-prefixed, so that no two trees give the same text.
void Put(std::string& out, char kind, std::string_view value) {
  out += kind + std::to_string(value.size()) + ":";
  out += value;
}
void Put(std::string& out, char kind, const xmlChar* value) { Put(out, kind, Text(value)); }

bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void Canon(xmlNodePtr node, std::string& out);

// Children, with neighbouring texts joined (unlinking an element between two
// texts leaves two that a save writes as one) and white space between
// elements left out (the formatted save adds it, reading drops it).
void CanonChildren(xmlNodePtr child, std::string& out) {
  std::string text;
  auto flush = [&] {
    if (!Blank(text)) Put(out, 't', text);
    text.clear();
  };
  for (; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      text += Text(child->content);
      continue;
    }
    flush();
    Canon(child, out);
  }
  flush();
}

void Canon(xmlNodePtr node, std::string& out) {
  switch (node->type) {
    case XML_ELEMENT_NODE: {
      Put(out, '<', node->ns ? node->ns->prefix : nullptr);
      Put(out, '<', node->name);
      for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
        Put(out, 'n', ns->prefix);
        Put(out, 'n', ns->href);
      }
      for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
        Put(out, 'a', attr->ns ? attr->ns->prefix : nullptr);
        Put(out, 'a', attr->name);
        Put(out, '=', value);
        xmlFree(value);
      }
      CanonChildren(node->children, out);
      out += '>';
      break;
    }
    case XML_ENTITY_REF_NODE:
      Put(out, '&', node->name);
      break;
    case XML_COMMENT_NODE:
      Put(out, 'c', node->content);
      break;
    case XML_PI_NODE:
      Put(out, '?', node->name);
      Put(out, '?', node->content);
      break;
    default:
      out += "#" + std::to_string(node->type);
      break;
  }
}

std::string CanonNode(xmlNodePtr node) {
  std::string out;
  if (node) Canon(node, out);
  return out;
}

std::string CanonDoc(xmlDocPtr doc) {
  std::string out;
  if (xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr) Canon(root, out);
  return out;
}

std::string CanonFile(const std::string& path) {
  XmlDoc doc = ParseConfigFile(path);
  return doc ? CanonDoc(doc.get()) : "(does not parse)";
}

struct Snapshot {
  Printer* printer;
  std::string queue_name;
  std::string global;
  std::string user;  // empty without a user element
};

std::vector<Snapshot> TakeSnapshot() {
  std::vector<Snapshot> records;
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p))
    records.push_back({p, p->queue_name, CanonNode(p->global_element), CanonNode(p->user_element)});
  return records;
}

// Every record stands for its own elements, which belong to the documents.
std::string CheckElements() {
  std::set<xmlNodePtr> global, user;
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p)) {
    if (!p->global_element || p->global_element->doc != GlobalConfig())
      return p->queue_name + ": global element outside the document";
    if (!global.insert(p->global_element).second)
      return p->queue_name + ": shares its global element";
    if (!p->user_element) continue;
    if (p->user_element->doc != UserConfig())
      return p->queue_name + ": user element outside the document";
    if (!user.insert(p->user_element).second) return p->queue_name + ": shares its user element";
  }
  return "";
}

void Reset() {
  FreePrinters();
  FreeGlobalOptions();
  SetGlobalConfig(nullptr);
  SetUserConfig(nullptr);
  SetGlobalConfigChanged(0);
  SetUserConfigChanged(0);
  SetAutoSaveFlag(1);
  unlink(GlobalConfigSavePath()->c_str());
  unlink(UserConfigPath().c_str());
}

}  // namespace

void Prepare() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  harness::RoundTripHome();
  SetMessageHandler(Quiet);
  const std::string install = harness::ScratchDir("install");
  g_read_path = harness::ScratchDir("read") + "/printers.cfg";
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                         install + "\"/></tessarin>\n");
  FreeSettings();
  LoadSettings(nullptr, 0);
  InstallPrintSystemForTesting(1, &g_driver);
}

std::string Check(std::string_view input) {
  Prepare();
  harness::RoundTripInput parts;
  if (!harness::SplitRoundTripInput(input, &parts)) return "";
  const bool user_mode = (parts.switches & 2) != 0;

  Reset();
  if (!harness::WriteBytes(g_read_path, parts.first)) return "cannot write the input";
  XmlDoc global = ParseConfigFile(g_read_path);
  if (!global) return "";  // start-up stops there
  SetGlobalConfig(std::move(global));
  if (parts.has_second) {
    // A per-user file that does not parse is another matter (it must be left
    // alone); here only one that parses is given.
    if (!harness::WriteBytes(UserConfigPath(), parts.second)) return "cannot write the input";
    XmlDoc user = ParseConfigFile(UserConfigPath());
    if (!user) unlink(UserConfigPath().c_str());
  }

  PrintSystem* driver = SelectPrintSystem(1);
  SetQueueListKnown((parts.switches & 4) ? 0 : 1);
  LoadGlobalOptions(GlobalConfig());
  BuildPrinters(*driver, (parts.switches & 1) != 0);
  if (user_mode) BindUserConfig();
  if (std::string fault = CheckElements(); !fault.empty()) return "after start-up: " + fault;

  const std::vector<Snapshot> loaded = TakeSnapshot();
  const std::string global_loaded = CanonDoc(GlobalConfig());
  const std::string user_loaded = CanonDoc(UserConfig());
  SetGlobalConfigChanged(1);
  SetUserConfigChanged(UserConfig() ? 1 : 0);
  SaveConfig();
  if (GlobalConfigChanged() || UserConfigChanged()) return "the save failed";
  if (CanonFile(*GlobalConfigSavePath()) != global_loaded)
    return "the global document does not read back";
  if (UserConfig() && CanonFile(UserConfigPath()) != user_loaded)
    return "the per-user document does not read back";

  if (ReloadConfig() != 1) return "the reload failed";
  if (std::string fault = CheckElements(); !fault.empty()) return "after the reload: " + fault;
  const std::vector<Snapshot> reloaded = TakeSnapshot();
  if (reloaded.size() != loaded.size())
    return std::to_string(loaded.size()) + " records before the reload, " +
           std::to_string(reloaded.size()) + " after";
  for (size_t i = 0; i < loaded.size(); ++i) {
    const Snapshot& was = loaded[i];
    const Snapshot& is = reloaded[i];
    if (is.printer != was.printer || is.queue_name != was.queue_name)
      return "record " + std::to_string(i) + " changed";
    if (is.global != was.global)
      return was.queue_name + ": another global element after the reload";
    if (!was.user.empty() && is.user != was.user)
      return was.queue_name + ": another user element after the reload";
  }
  return "";
}

}  // namespace config_round_trip
