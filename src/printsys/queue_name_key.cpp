#include "printsys/queue_name_key.h"

namespace lumivex {

std::string QueueNameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == 'i' || byte == 'I')
      c = '\x80';
    else if (byte >= 'A' && byte <= 'Z')
      c = static_cast<char>(byte - 'A' + 'a');
  }
  return key;
}

}  // namespace lumivex
