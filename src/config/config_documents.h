// The printer configuration documents: the global one (print system, global
// options, one `printer` element per printer) and the per-user one (the
// user's own option choices), with their change flags.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

#include "config/xml_doc.h"
#include "runtime/messages.h"

namespace lumivex {

struct Printer;

// The documents, or nullptr. They own their elements; printers borrow them.
xmlDocPtr GlobalConfig();
xmlDocPtr UserConfig();
// Replace a document (the old one is freed).
void SetGlobalConfig(XmlDoc doc);
void SetUserConfig(XmlDoc doc);

int GlobalConfigChanged();
int UserConfigChanged();
void SetGlobalConfigChanged(int changed);
void SetUserConfigChanged(int changed);
int AutoSave();
void SetAutoSaveFlag(int on);

// Installs the handler, notes whether the global file is writable, loads the
// settings and parses the documents that are not loaded yet.
void OpenConfigFiles(const char* path, MessageHandlerFn handler, int user_mode);
int ConfigIsWritable();
int HasUserConfig();
// The per-user file exists but could not be read: it is reported, and no new
// document is made to replace it.
int UserConfigUnusable();

// "<install dir>/tessarinprinter.cfg" and "<home>/.tessarinprintrc".
std::optional<std::string> GlobalConfigSavePath();
std::string UserConfigPath();

// Writes the changed documents and the settings, unless AutoSave is off.
void SaveConfig();
// Makes the global file when there is no usable one: bytes written, 0 when a
// usable file exists, -1 when nothing could be made.
int CreateGlobalConfig(const char* system);

void ParseVersion(const char* text, int* major, int* minor, int* patch);
void GetConfigVersion(int* major, int* minor, int* patch);
void SetConfigVersion(const char* version);

// Writes the root and its `printer` elements only: bytes written or -1.
int ExportConfig(const char* path);
// Reads both documents again and re-binds the printers: 1 when the global
// document was read. A document that does not parse leaves the loaded one.
int ReloadConfig();

// Creates a printer (and its queue) from a `printer` element of an exported
// document; none on failure, with a message.
Printer* ImportQueue(xmlNodePtr element);

}  // namespace lumivex
