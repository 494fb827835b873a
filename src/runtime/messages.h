// The process-wide message handler: every message meant for a person passes
// through it. Interactive programs keep the default (standard error); output
// programs run by a spooler install LogMessage (syslog).
#pragma once

#include <cstdarg>

namespace lumivex {

// A handler receives a printf-style format and its arguments.
using MessageHandlerFn = int (*)(const char* format, va_list args);

// Installs the handler; nullptr installs PrintMessageV.
void SetMessageHandler(MessageHandlerFn handler);
MessageHandlerFn GetMessageHandler();

// Passes a message to the current handler.
int Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
int VMessage(const char* format, va_list args);

// Default handler: the message and then one newline on standard error.
int PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintMessageV(const char* format, va_list args);

// Syslog handler: ident "Lumivex", LOG_PID|LOG_CONS, facility LOG_LPR,
// priority LOG_ERR; the connection is opened on first use.
int LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int LogMessageV(const char* format, va_list args);

// True once LogMessage has opened the syslog connection.
bool SyslogOpened();
// Closes the syslog connection when one was opened (core shut-down).
void CloseSyslog();

// Translates a message through the "lumivex" catalogue; the text itself when
// there is no catalogue or no entry, or when the translation's printf
// conversions are not exactly the original's.
const char* Translate(const char* msgid) __attribute__((format_arg(1)));

}  // namespace lumivex
