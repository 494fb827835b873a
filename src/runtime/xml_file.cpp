#include "runtime/xml_file.h"

#include <cerrno>

#include "runtime/replace_file.h"

namespace lumivex {

bool SaveXmlFile(const std::string& path, xmlDocPtr doc) {
  if (!doc) {
    errno = EINVAL;
    return false;
  }
  return ReplaceFile(path, [doc](int, const std::string& temp) {
    return xmlSaveFormatFile(temp.c_str(), doc, 1) >= 0;
  });
}

}  // namespace lumivex
