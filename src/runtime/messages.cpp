#include "runtime/messages.h"

#include <libintl.h>
#include <syslog.h>

#include <clocale>
#include <cstdio>

namespace lumivex {

namespace {

MessageHandlerFn g_handler = PrintMessageV;
bool g_syslog_opened = false;

}  // namespace

void SetMessageHandler(MessageHandlerFn handler) {
  g_handler = handler ? handler : PrintMessageV;
}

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

const char* Translate(const char* msgid) { return dcgettext(nullptr, msgid, LC_MESSAGES); }

}  // namespace lumivex
