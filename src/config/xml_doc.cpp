#include "config/xml_doc.h"

#include <cstring>
#include <optional>

namespace lumivex {

XmlDoc ParseConfigFile(const std::string& path, XmlFileState* state) {
  XmlFile file = ReadXmlFile(path, XML_PARSE_NOBLANKS);
  if (state) *state = file.state;
  return std::move(file.doc);
}

std::optional<std::string> XmlProp(xmlNode* element, const char* name) {
  if (!element) return std::nullopt;
  xmlChar* value = xmlGetProp(element, X(name));
  if (!value) return std::nullopt;
  std::string copy(C(value));
  xmlFree(value);
  return copy;
}

bool IsElement(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && strcmp(C(node->name), name) == 0;
}

}  // namespace lumivex
