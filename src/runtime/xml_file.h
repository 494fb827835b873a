// Reading and crash-safe saving of XML documents. Both go through a
// descriptor of our own: libxml2 would take "-" for standard input, wait on a
// FIFO, and try a file name URI-unescaped first ("%41" as "A").
#pragma once

#include <libxml/tree.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "runtime/handles.h"

namespace lumivex {

// How reading a file went.
enum class XmlFileState {
  kRead,        // parsed
  kMissing,     // no such file (ENOENT)
  kNotParsed,   // read, but not well-formed or without a root (libxml2 said why)
  kNotRegular,  // a directory, FIFO, device...: never read
  kUnreadable,  // could not be opened (errno says why)
};

struct XmlFile {
  XmlDoc doc;  // set only for kRead
  XmlFileState state = XmlFileState::kMissing;
  int error = 0;  // errno for kMissing and kUnreadable
};

// Reads a regular file (a symbolic link is followed); gzip-compressed files
// are read too, and the document is marked compressed (level 1).
// `options` are libxml2's parser options.
XmlFile ReadXmlFile(const std::string& path, int options);

// Writes the document as libxml2's formatted save does (xmlSaveFormatFile),
// but into a temporary file beside the target that then replaces it, so a
// crash never leaves a truncated file. A symbolic link is written through to
// its target. An existing file keeps its mode (and, for root, its owner) and
// must be writable. A document marked compressed is written gzip-compressed
// at its level. The file always reads back: a document whose declared
// encoding cannot hold its content is written in UTF-8 instead, and one that
// would not parse at all is not written (EINVAL). False with errno set on
// failure. With a mode, the file gets exactly that mode instead.
bool SaveXmlFile(const std::string& path, xmlDocPtr doc,
                 std::optional<mode_t> mode = std::nullopt);
// The same as libxml2's unformatted save (xmlSaveFile) writes it: the
// document's own blanks and line breaks, nothing re-indented.
bool SaveXmlFileUnformatted(const std::string& path, xmlDocPtr doc);

}  // namespace lumivex
