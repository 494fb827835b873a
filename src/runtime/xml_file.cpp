#include "runtime/xml_file.h"

#include <cups/file.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/replace_file.h"

namespace lumivex {

namespace {

int ReadFromCupsFile(void* context, char* buffer, int length) {
  ssize_t got =
      cupsFileRead(static_cast<cups_file_t*>(context), buffer, static_cast<size_t>(length));
  return got < 0 ? -1 : static_cast<int>(got);
}

bool IsGzip(int fd) {
  unsigned char magic[2];
  return pread(fd, magic, sizeof magic, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

int AppendToString(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(length));
  return length;
}

// The save (xmlSaveFormatFile, or xmlSaveFile unformatted) into memory, in
// the given encoding.
std::optional<std::string> Serialize(xmlDocPtr doc, const char* encoding, int format) {
  xmlCharEncodingHandlerPtr handler = nullptr;
  if (encoding && !(handler = xmlFindCharEncodingHandler(encoding))) return std::nullopt;
  std::string text;
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, &text, handler);
  if (!buffer) return std::nullopt;
  if (xmlSaveFormatFileTo(buffer, doc, encoding, format) < 0) return std::nullopt;
  return text;
}

// What the text reads back as, written out in UTF-8; none when it does not
// read back as the next start reads it.
std::optional<std::string> ReadBack(const std::string& text) {
  XmlDoc doc(xmlReadMemory(
      text.data(), static_cast<int>(text.size()), nullptr, nullptr,
      XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc || !xmlDocGetRootElement(doc.get())) return std::nullopt;
  xmlChar* dump = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc.get(), &dump, &size, "UTF-8", 1);
  if (!dump) return std::nullopt;
  std::string result(reinterpret_cast<const char*>(dump), static_cast<size_t>(size));
  xmlFree(dump);
  return result;
}

// The file's bytes: in the document's own encoding as libxml2 writes it,
// unless that does not read back with the same content. An encoder libxml2
// reaches only through an iconv alias ("latin-1") stops at the first
// character it cannot encode and still reports success; such a document is
// written in UTF-8 instead, which holds every character.
std::optional<std::string> ReadableText(xmlDocPtr doc, int format) {
  const char* encoding = reinterpret_cast<const char*>(doc->encoding);
  std::optional<std::string> text = Serialize(doc, encoding, format);
  if (!encoding || xmlParseCharEncoding(encoding) == XML_CHAR_ENCODING_UTF8)
    return text && ReadBack(*text) ? text : std::nullopt;
  std::optional<std::string> utf8 = Serialize(doc, "UTF-8", format);
  if (!utf8) return std::nullopt;
  std::optional<std::string> expected = ReadBack(*utf8);
  if (!expected) return std::nullopt;
  if (text && ReadBack(*text) == expected) return text;
  return utf8;
}

bool WriteGzip(int fd, const std::string& text, int level) {
  const int copy = dup(fd);  // the stream closes its own descriptor
  if (copy < 0) return false;
  const char mode[] = {'w', static_cast<char>('0' + std::clamp(level, 1, 9)), '\0'};
  cups_file_t* file = cupsFileOpenFd(copy, mode);
  if (!file) {
    close(copy);
    return false;
  }
  const bool written =
      cupsFileWrite(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return cupsFileClose(file) == 0 && written;
}

// libxml2 writes a namespace's URI without escaping it, so a line end or a
// tab in it would read back as a blank: such a URI (never a valid one) is
// given its blanks when read and before a save, so that what is kept is what
// reads back.
void BlankNamespaceWhitespace(xmlDocPtr doc) {
  for (xmlNodePtr node = xmlDocGetRootElement(doc); node;) {
    if (node->type == XML_ELEMENT_NODE)
      for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
        for (auto* c = const_cast<xmlChar*>(ns->href); c && *c; ++c)
          if (*c == '\n' || *c == '\r' || *c == '\t') *c = ' ';
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node && !node->next) {
      node = node->parent;
      if (node && node->type == XML_DOCUMENT_NODE) node = nullptr;
    }
    if (node) node = node->next;
  }
}

}  // namespace

XmlFile ReadXmlFile(const std::string& path, int options) {
  XmlFile result;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOCTTY: a
  // terminal at the name must not become the process's own.
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    result.error = errno;
    result.state = errno == ENOENT ? XmlFileState::kMissing : XmlFileState::kUnreadable;
    return result;
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.state = XmlFileState::kNotRegular;
    return result;
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  const bool compressed = IsGzip(fd.get());
  // The library stream reads plain and gzip-compressed files alike, as
  // libxml2's own file reading does.
  CupsFile file(cupsFileOpenFd(fd.get(), "r"));
  if (!file) {
    result.error = errno;
    result.state = XmlFileState::kUnreadable;
    return result;
  }
  fd.release();  // the file's now
  // Short texts kept inside their nodes: fewer allocations on large files.
  XmlDoc doc(xmlReadIO(ReadFromCupsFile, nullptr, file.get(), path.c_str(), nullptr,
                       options | XML_PARSE_COMPACT));
  if (doc && xmlDocGetRootElement(doc.get())) result.doc = std::move(doc);
  // libxml2 marked a document read from a gzip file with its compression
  // level (not for small files, though), and saved such a document compressed.
  if (result.doc && compressed) xmlSetDocCompressMode(result.doc.get(), 1);
  if (result.doc) BlankNamespaceWhitespace(result.doc.get());
  result.state = result.doc ? XmlFileState::kRead : XmlFileState::kNotParsed;
  return result;
}

namespace {

bool SaveXml(const std::string& path, xmlDocPtr doc, int format, std::optional<mode_t> mode) {
  if (!doc) {
    errno = EINVAL;
    return false;
  }
  BlankNamespaceWhitespace(doc);
  const std::optional<std::string> text = ReadableText(doc, format);
  if (!text) {
    errno = EINVAL;
    return false;
  }
  // A document read from a gzip file is written compressed again.
  const int level = xmlGetDocCompressMode(doc);
  if (level <= 0) return ReplaceFileContent(path, *text, mode);
  return ReplaceFile(path, [&text, level, mode](int fd, const std::string&) {
    return (!mode || fchmod(fd, *mode) == 0) && WriteGzip(fd, *text, level);
  });
}

}  // namespace

bool SaveXmlFile(const std::string& path, xmlDocPtr doc, std::optional<mode_t> mode) {
  return SaveXml(path, doc, 1, mode);
}

bool SaveXmlFileUnformatted(const std::string& path, xmlDocPtr doc) {
  return SaveXml(path, doc, 0, std::nullopt);
}

}  // namespace lumivex
