// Helpers for tests of the configuration: documents from text, documents
// back to text as the formatted save writes them, and a reset of the
// process-wide state between tests.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "config/config_documents.h"
#include "config/config_host.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/xml_doc.h"
#include "harness/sandbox.h"
#include "printsys/print_system.h"
#include "runtime/settings.h"

namespace testing_driver {

inline lumivex::XmlDoc ParseXml(const std::string& text) {
  return lumivex::XmlDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "test.xml",
                                       nullptr, XML_PARSE_NOBLANKS));
}

// What xmlSaveFormatFile would write.
inline std::string DocText(xmlDocPtr doc) {
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(doc, &buffer, &size, 1);
  std::string text(reinterpret_cast<const char*>(buffer), size);
  xmlFree(buffer);
  return text;
}

inline void ResetConfigState() {
  lumivex::RegisterConfigHost();
  lumivex::ReleasePrintSystem();
  for (int id = 1; id <= 3; ++id) lumivex::InstallPrintSystemForTesting(id, nullptr);
  lumivex::FreePrinters();
  lumivex::FreeGlobalOptions();
  lumivex::SetGlobalConfig(nullptr);
  lumivex::SetUserConfig(nullptr);
  lumivex::SetGlobalConfigChanged(0);
  lumivex::SetUserConfigChanged(0);
  lumivex::SetAutoSaveFlag(1);
}

// Settings whose "/etc/tessarin.conf" names this install directory (none
// for an empty text), loaded afresh.
inline void UseInstallDir(const std::string& dir) {
  lumivex::FreeSettings();
  std::string product = dir.empty() ? "<lumivex/>" : "<lumivex path=\"" + dir + "\"/>";
  harness::WriteFile("/etc/tessarin.conf", std::string("<?xml version=\"1.0\"?>\n") +
                                               "<tessarin version=\"1.0\">" + product +
                                               "</tessarin>\n");
  lumivex::LoadSettings(nullptr, 0);
}

inline xmlNodePtr RootOf(xmlDocPtr doc) { return xmlDocGetRootElement(doc); }

// The n-th element child of a node named `name`.
inline xmlNodePtr ChildNamed(xmlNodePtr parent, const char* name, int n = 0) {
  for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next)
    if (lumivex::IsElement(child, name) && n-- == 0) return child;
  return nullptr;
}

}  // namespace testing_driver
