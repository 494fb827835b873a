// Reading configuration documents and looking at their elements.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>

#include "runtime/handles.h"
#include "runtime/xml_file.h"

namespace lumivex {

// Parses a configuration file, dropping white-space-only text between
// elements; nullptr when it is missing, not a regular file or not
// well-formed (libxml2 reports the parse error itself). `state`, when given,
// tells which.
XmlDoc ParseConfigFile(const std::string& path, XmlFileState* state = nullptr);

// A copy of an attribute, nullopt when absent.
std::optional<std::string> XmlProp(xmlNode* element, const char* name);

// True for an element node of exactly this name.
bool IsElement(const xmlNode* node, const char* name);

}  // namespace lumivex
