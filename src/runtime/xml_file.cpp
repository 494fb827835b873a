#include "runtime/xml_file.h"

#include <cups/file.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "runtime/replace_file.h"

namespace lumivex {

namespace {

int ReadFromCupsFile(void* context, char* buffer, int length) {
  ssize_t got = cupsFileRead(static_cast<cups_file_t*>(context), buffer, static_cast<size_t>(length));
  return got < 0 ? -1 : static_cast<int>(got);
}

}  // namespace

XmlFile ReadXmlFile(const std::string& path, int options) {
  XmlFile result;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
  result.state = result.doc ? XmlFileState::kRead : XmlFileState::kNotParsed;
  return result;
}

bool SaveXmlFile(const std::string& path, xmlDocPtr doc) {
  if (!doc) {
    errno = EINVAL;
    return false;
  }
  return ReplaceFile(path, [doc](int fd, const std::string&) {
    // What xmlSaveFormatFile does, written to our descriptor.
    const char* encoding = reinterpret_cast<const char*>(doc->encoding);
    xmlCharEncodingHandlerPtr handler = nullptr;
    if (encoding && !(handler = xmlFindCharEncodingHandler(encoding))) return false;
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateFd(fd, handler);
    if (!buffer) return false;
    return xmlSaveFormatFileTo(buffer, doc, encoding, 1) >= 0;
  });
}

}  // namespace lumivex
