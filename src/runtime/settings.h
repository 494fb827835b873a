// The suite's settings files: "/etc/tessarin.conf" for the machine and
// "~/.tessarinrc" for the user. This product's element in the system file
// gives the install directory from which every installed path is formed.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumivex {

// Per-user modes of LoadSettings.
enum SettingsUserMode {
  kSettingsSystemOnly = 0,
  kSettingsWithUser = 1,
  kSettingsUserWhenSystemReadOnly = 2,
};

// Loads (or creates) the documents, sets the install directory when one is
// given and saves what changed. A symbolic link at a settings path is
// followed; a user file that is present but does not parse is reported and
// left alone (result 0), never replaced.
int LoadSettings(const char* install_dir, int user_mode);
// Saves each changed document on its own, crash-safe: 1 when every one was
// written, 0 when any failed (that one stays marked for the next save).
int SaveSettings();
int FreeSettings();

// The install directory, or nullptr when none is known. Not to be freed.
const char* GetInstallDir();

// "<install dir>/<relative>", or nullopt when no install directory is known,
// so that no caller ever forms a path from nothing.
std::optional<std::string> InstallPath(std::string_view relative);

int SetSystemSetting(const char* name, const char* value);
int SetUserSetting(const char* name, const char* value);
std::optional<std::string> FindSetting(const char* name, xmlNodePtr product_element);
std::optional<std::string> GetSetting(const char* name);

int RemoveProductSettings();
int CanWriteSystemSettings();
int AddToSuiteSetup(const char* first, const char* second, const char* third);
int RemoveXmlProp(xmlNodePtr element, const char* name);

}  // namespace lumivex
