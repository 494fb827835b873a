// Collects what passes through the message handler, for tests.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/messages.h"

namespace testing_driver {

inline std::vector<std::string>& CapturedMessages() {
  static std::vector<std::string> messages;
  return messages;
}

inline int CaptureMessage(const char* format, va_list args) {
  char buffer[1024];
  vsnprintf(buffer, sizeof buffer, format, args);
  CapturedMessages().push_back(buffer);
  return 0;
}

// Installs the capturing handler for the life of the object.
struct MessageCapture {
  MessageCapture() {
    CapturedMessages().clear();
    lumivex::SetMessageHandler(CaptureMessage);
  }
  ~MessageCapture() { lumivex::SetMessageHandler(nullptr); }
  const std::vector<std::string>& messages() const { return CapturedMessages(); }
};

}  // namespace testing_driver
