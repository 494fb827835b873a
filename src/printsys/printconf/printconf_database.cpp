// Edits of the printconf database: the system default queue, a queue's
// removal, and its aliases. Each edit reads the file anew, changes it, saves
// it gzip-compressed and drops the document.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "printsys/print_system.h"
#include "printsys/print_system_host.h"
#include "printsys/printconf/printconf.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/xml_file.h"

namespace lumivex {

namespace {

enum class ParseReport { kQuiet, kStderr, kStderrTranslated, kMessage };

// The database, or none when it is not set or does not parse.
XmlDoc ReadDatabase(ParseReport report) {
  const char* path = PrintconfGetPath("printconf-db");
  if (!path) return nullptr;
  XmlFile file = ReadXmlFile(path, XML_PARSE_NONET);
  if (file.state == XmlFileState::kRead) return std::move(file.doc);
  switch (report) {
    case ParseReport::kQuiet:
      break;
    case ParseReport::kStderr:
      std::fprintf(stderr, "Unable to parse %s\n", path);
      break;
    case ParseReport::kStderrTranslated:
      std::fprintf(stderr, Translate("Unable to parse %s\n"), path);
      break;
    case ParseReport::kMessage:
      Message("Unable to parse %s\n", path);
      break;
  }
  return nullptr;
}

// Saves gzip-compressed, replacing the file whole, so a failed save leaves
// the old database in place. The file is printconf's: its layout is kept as
// it was read, never re-indented.
bool SaveDatabase(xmlDocPtr doc) {
  xmlSetDocCompressMode(doc, 1);
  if (SaveXmlFileUnformatted(PrintconfGetPath("printconf-db"), doc)) return true;
  Message("%s", Translate("Unable to update printconf database."));
  return false;
}

const char* QueueName(Queue* queue) {
  PrintSystem* system = CurrentPrintSystem();
  return system && queue ? system->GetQueueName(queue) : nullptr;
}

// 1 when the current driver's restart succeeds.
int Restart() {
  PrintSystem* system = CurrentPrintSystem();
  return system && system->RestartServer() == 0 ? 1 : 0;
}

xmlNodePtr NewChild(xmlNodePtr parent, const char* name) {
  return xmlNewChild(parent, nullptr, X(name), nullptr);
}

bool HasValue(xmlNodePtr node, const char* value) {
  xmlChar* own = xmlGetProp(node, X("VALUE"));
  bool same = own && std::strcmp(C(own), value) == 0;
  xmlFree(own);
  return same;
}

// The first `alias` of the list whose VALUE is `value`.
xmlNodePtr FindAlias(xmlNodePtr list, const char* value) {
  for (xmlNodePtr node = list->children; node; node = node->next)
    if (node->type == XML_ELEMENT_NODE && std::strcmp(C(node->name), "alias") == 0 &&
        HasValue(node, value))
      return node;
  return nullptr;
}

// Queue elements are named after their queues: a name XML cannot hold as an
// element name would leave a database that no longer parses.
bool RenameQueueElement(xmlNodePtr element, const char* name) {
  if (!name || xmlValidateNameValue(X(name)) != 1) return false;
  xmlNodeSetName(element, X(name));
  return true;
}

xmlNodePtr PrintQueues(xmlDocPtr doc) {
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  xmlNodePtr node = PrintconfFindChild("datatree", root);
  node = PrintconfFindChild("printconf", node);
  return PrintconfFindChild("print_queues", node);
}

}  // namespace

// Only elements: a queue named "text" or "comment" must not find a text or
// comment node.
xmlNodePtr PrintconfFindChild(const char* name, xmlNodePtr node) {
  if (!name || !node) return nullptr;
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && std::strcmp(C(child->name), name) == 0) return child;
  return nullptr;
}

xmlNodePtr PrintconfFindQueue(const char* name, xmlDocPtr doc) {
  return PrintconfFindChild(name, PrintQueues(doc));
}

int PrintconfCountQueues(xmlDocPtr doc) {
  int count = 0;
  if (xmlNodePtr queues = PrintQueues(doc))
    for (xmlNodePtr child = queues->children; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE) ++count;
  return count;
}

int PrintconfSetDefaultQueue(Queue* queue) {
  if (!PrintconfIsActive()) return 0;
  XmlDoc doc = ReadDatabase(ParseReport::kStderr);
  if (!doc) return 0;
  const char* name = QueueName(queue);
  if (CurrentPrintSystemHost().QueueHasPrinter(queue)) {
    if (PrintconfCountQueues(doc.get()) == 0) return 2;
    Message("%s", Translate("Some queues are managed by printconf.\n"
                            "Impossible to change the system default."));
    return 0;
  }
  if (!name || !PrintconfFindQueue(name, doc.get())) {
    Message(Translate("Queue '%s' is not managed by printconf.\n"
                      "Impossible to change the system default."),
            name ? name : "");
    return 0;
  }
  xmlNodePtr printconf = PrintconfFindChild(
      "printconf", PrintconfFindChild("datatree", xmlDocGetRootElement(doc.get())));
  xmlNodePtr element = PrintconfFindChild("default_queue", printconf);
  if (!element) {
    element = NewChild(printconf, "default_queue");
    if (!element) {
      Message("%s", Translate("Unable to update the printconf database.\n"
                              "Impossible to change the system default."));
      return 0;
    }
    xmlSetProp(element, X("TYPE"), X("STRING"));
  }
  xmlSetProp(element, X("VALUE"), X(name));
  if (!SaveDatabase(doc.get())) return 0;
  doc.reset();
  return Restart();
}

void PrintconfRemoveQueue(Queue* queue) { PrintconfRemoveQueueNamed(QueueName(queue)); }

void PrintconfRemoveQueueNamed(const char* name) {
  if (!PrintconfIsActive()) return;
  XmlDoc doc = ReadDatabase(ParseReport::kStderrTranslated);
  if (!doc) return;
  xmlNodePtr element = PrintconfFindQueue(name, doc.get());
  if (!element) return;
  xmlUnlinkNode(element);
  xmlFreeNode(element);
  SaveDatabase(doc.get());
}

int PrintconfAddAlias(Queue* queue, const char* alias, int rename) {
  if (!PrintconfIsActive()) return 0;
  XmlDoc doc = ReadDatabase(ParseReport::kMessage);
  if (!doc) return 0;
  const char* name = QueueName(queue);
  xmlNodePtr element = PrintconfFindQueue(name, doc.get());
  if (!element || !alias) return 0;
  xmlNodePtr list = PrintconfFindChild("alias_list", element);
  if (!list) {
    list = NewChild(element, "alias_list");
    if (!list) {
      Message("%s", Translate("Could not create printconf alias list."));
      return 0;
    }
    xmlSetProp(list, X("ANONYMOUS"), X("TRUE"));
    xmlSetProp(list, X("TYPE"), X("LIST"));
  }
  xmlNodePtr entry = NewChild(list, "alias");
  if (!entry) {
    Message("%s", Translate("Could not create printconf alias."));
    return 0;
  }
  xmlSetProp(entry, X("TYPE"), X("STRING"));
  if (rename) {
    // The queue takes the alias's name; its old name becomes the alias.
    std::string old_name = name;
    if (!RenameQueueElement(element, alias)) return 0;
    xmlSetProp(entry, X("VALUE"), X(old_name.c_str()));
  } else {
    xmlSetProp(entry, X("VALUE"), X(alias));
  }
  if (!SaveDatabase(doc.get())) return 0;
  doc.reset();
  return Restart();
}

int PrintconfRemoveAlias(Queue* queue, const char* alias) {
  if (!PrintconfIsActive() || !alias) return 0;
  XmlDoc doc = ReadDatabase(ParseReport::kQuiet);
  if (!doc) return 0;
  xmlNodePtr element = PrintconfFindQueue(QueueName(queue), doc.get());
  xmlNodePtr list = PrintconfFindChild("alias_list", element);
  xmlNodePtr entry = list ? FindAlias(list, alias) : nullptr;
  if (!entry) return 0;
  xmlUnlinkNode(entry);
  xmlFreeNode(entry);
  if (!SaveDatabase(doc.get())) return 0;
  doc.reset();
  return Restart();
}

int PrintconfRenameAlias(Queue* queue, const char* old_name, const char* new_name) {
  if (!PrintconfIsActive() || !old_name || !new_name) return 0;
  XmlDoc doc = ReadDatabase(ParseReport::kQuiet);
  if (!doc) return 0;
  const char* name = QueueName(queue);
  xmlNodePtr element = PrintconfFindQueue(name, doc.get());
  if (!element) return 0;
  if (std::strcmp(old_name, name) == 0) {
    if (!RenameQueueElement(element, new_name)) return 0;
  } else {
    xmlNodePtr list = PrintconfFindChild("alias_list", element);
    xmlNodePtr entry = list ? FindAlias(list, old_name) : nullptr;
    if (!entry) return 0;
    xmlSetProp(entry, X("VALUE"), X(new_name));
  }
  return SaveDatabase(doc.get()) ? 1 : 0;
}

}  // namespace lumivex
