#include "runtime/locale.h"

#include <langinfo.h>
#include <libintl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/settings.h"

namespace lumivex {

namespace {

constexpr const char* kTextDomain = "lumivex";
constexpr size_t kLanguageMax = 15;

std::string g_language = "C";
std::string g_codeset = "ISO-8859-1";
bool g_locale_done = false;

// The first of LC_ALL, LC_MESSAGES and LANG that is set, even when empty.
const char* LocaleNameFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = getenv(name)) return value;
  }
  return nullptr;
}

bool LanguageDirExists(const std::string& install_dir, const char* subdirectory,
                       const std::string& language) {
  std::string path = install_dir + "/" + subdirectory + "/" + language;
  return access(path.c_str(), R_OK) == 0;
}

std::string ChooseLanguage(const std::string& install_dir, const char* subdirectory,
                           const char* locale_name) {
  if (!IsPlainLocaleName(locale_name)) return "C";
  std::string copy = locale_name;
  if (auto dot = copy.rfind('.'); dot != std::string::npos) copy.erase(dot);
  if (copy == "en_US") return "C";
  if (!LanguageDirExists(install_dir, subdirectory, copy)) {
    if (auto underscore = copy.find('_'); underscore != std::string::npos) copy.erase(underscore);
    if (!LanguageDirExists(install_dir, subdirectory, copy)) return "C";
  }
  return copy.substr(0, kLanguageMax);
}

}  // namespace

bool IsPlainLocaleName(const char* name) {
  if (!name) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!isalnum(c) && c != '_' && c != '-' && c != '@' && c != '.') return false;
  }
  return strstr(name, "..") == nullptr;
}

const char* InitLocale(const char* subdirectory) {
  const char* install_dir = GetInstallDir();
  if (!install_dir || g_locale_done) return g_language.c_str();

  setlocale(LC_ALL, "");
  std::string localedir = std::string(install_dir) + "/locale";
  bindtextdomain(kTextDomain, localedir.c_str());
  textdomain(kTextDomain);

  const char* locale_name = LocaleNameFromEnvironment();
  g_language = locale_name
                   ? ChooseLanguage(install_dir, subdirectory ? subdirectory : "", locale_name)
                   : std::string("C");

  const char* codeset = nl_langinfo(CODESET);
  g_codeset = codeset ? codeset : "";
  if (strcasecmp(g_codeset.c_str(), "ANSI_X3.4-1968") == 0) g_codeset = "us-ascii";

  g_locale_done = true;
  return g_language.c_str();
}

const char* GetLanguage() { return g_language.c_str(); }

const char* GetCodeset() { return g_codeset.c_str(); }

const char* SetTextCodeset(const char* codeset) {
  return bind_textdomain_codeset(kTextDomain, codeset);
}

}  // namespace lumivex
