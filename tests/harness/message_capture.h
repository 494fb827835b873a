// Collects what passes through the library's message handler, for tests.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/messages.h"

namespace harness {

// Installs a collecting handler for the life of the object; the default
// handler comes back afterwards.
class MessageCapture {
 public:
  MessageCapture() {
    Collected().clear();
    lumivex::SetMessageHandler(Collect);
  }
  ~MessageCapture() { lumivex::SetMessageHandler(nullptr); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  const std::vector<std::string>& messages() const { return Collected(); }
  // The handler itself, for a start-up that installs the handler it is given.
  static lumivex::MessageHandlerFn Handler() { return Collect; }

 private:
  static std::vector<std::string>& Collected() {
    static std::vector<std::string> messages;
    return messages;
  }
  static int Collect(const char* format, va_list args) {
    char buffer[4096];
    vsnprintf(buffer, sizeof buffer, format, args);
    Collected().push_back(buffer);
    return 0;
  }
};

}  // namespace harness
