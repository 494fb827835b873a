#include "runtime/messages.h"

#include <libintl.h>
#include <syslog.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace lumivex {

namespace {

MessageHandlerFn g_handler = PrintMessageV;
bool g_syslog_opened = false;

}  // namespace

void SetMessageHandler(MessageHandlerFn handler) { g_handler = handler ? handler : PrintMessageV; }

MessageHandlerFn GetMessageHandler() { return g_handler; }

int VMessage(const char* format, va_list args) { return g_handler(format, args); }

int Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = VMessage(format, args);
  va_end(args);
  return result;
}

int PrintMessageV(const char* format, va_list args) {
  vfprintf(stderr, format, args);
  return fputc('\n', stderr);
}

int PrintMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = PrintMessageV(format, args);
  va_end(args);
  return result;
}

int LogMessageV(const char* format, va_list args) {
  if (!g_syslog_opened) {
    openlog("Lumivex", LOG_PID | LOG_CONS, LOG_LPR);
    g_syslog_opened = true;
  }
  vsyslog(LOG_ERR, format, args);
  return 0;
}

int LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = LogMessageV(format, args);
  va_end(args);
  return result;
}

bool SyslogOpened() { return g_syslog_opened; }

void CloseSyslog() {
  if (g_syslog_opened) {
    closelog();
    g_syslog_opened = false;
  }
}

namespace {

// The conversions of a printf format in order ("%%" is none): "-5.2ls"
// style specifications, each as written.
std::vector<std::string_view> Conversions(std::string_view format) {
  std::vector<std::string_view> found;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t end = i + 1;
    while (end < format.size() && strchr("0123456789$#-+ '.*hlLqjzt", format[end])) ++end;
    if (end < format.size() && format[end] == '%' && end == i + 1) {
      i = end;
      continue;
    }
    found.push_back(format.substr(i + 1, end - i));
    i = end;
  }
  return found;
}

}  // namespace

// Translations are used as formats by the callers, so one whose conversions
// differ from the original's (a catalogue asking for "%n", or for an
// argument that is not passed) is not used.
const char* Translate(const char* msgid) {
  const char* text = dcgettext(nullptr, msgid, LC_MESSAGES);
  if (text == msgid || !text) return msgid;
  return Conversions(text) == Conversions(msgid) ? text : msgid;
}

}  // namespace lumivex
