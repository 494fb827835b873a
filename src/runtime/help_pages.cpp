#include "runtime/help_pages.h"

#include <unistd.h>

#include <string>

#include "runtime/browser.h"
#include "runtime/locale.h"
#include "runtime/messages.h"
#include "runtime/settings.h"

namespace lumivex {

namespace {

constexpr size_t kMaxPath = 4095;

std::string Bounded(std::string text) {
  if (text.size() > kMaxPath) text.resize(kMaxPath);
  return text;
}

}  // namespace

int ShowHelp(const char* page) {
  const char* install = GetInstallDir();
  if (install == nullptr) {
    Message("No install directory is known: the help page %s cannot be shown.", page ? page : "");
    return -1;
  }
  std::string dir = Bounded(std::string(install) + "/help/" + GetLanguage());
  if (access(dir.c_str(), R_OK) != 0) dir = Bounded(std::string(install) + "/help/C");
  // OpenBrowser hands the URL to the shell as one quoted word.
  const std::string url = Bounded("file://" + dir + "/" + (page ? page : ""));
  return OpenBrowser(url.c_str());
}

}  // namespace lumivex
