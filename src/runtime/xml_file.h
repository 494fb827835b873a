// Crash-safe saving of XML documents.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace lumivex {

// Writes the document as libxml2's formatted save does (xmlSaveFormatFile),
// but into a temporary file beside the target that then replaces it, so a
// crash never leaves a truncated file. A symbolic link is written through to
// its target. An existing file keeps its mode (and, for root, its owner) and
// must be writable. False with errno set on failure.
bool SaveXmlFile(const std::string& path, xmlDocPtr doc);

}  // namespace lumivex
