#include "cups_settings_fuzz_checks.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "printsys/cups/cups_driver.h"
#include "runtime/messages.h"

namespace cups_settings_fuzz {

namespace {

const char* const kKeys[] = {
    "user",     "password",    "address",      "port",      "autorestart",  "encrypt",
    "restart",  "restart-arg", "restart-arg2", "lpr",       "lpoptions",    "submit-with-ipp",
    "cupsconf", "cupsroot",    "certs",        "printconf", "printconf-db", "other",
};

int Quiet(const char*, va_list) { return 0; }

bool IsTag(const std::string& tag) {
  if (tag.empty() || tag.front() == '-' || tag.back() == '-') return false;
  for (char c : tag)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return tag.find("--") == std::string::npos;
}

}  // namespace

std::string Exercise(const std::string& input) {
  if (input.empty()) return "";
  const char* key = kKeys[static_cast<unsigned char>(input[0]) % std::size(kKeys)];
  const std::string value = input.substr(1).c_str();  // up to the first NUL

  lumivex::SetMessageHandler(Quiet);
  lumivex::CupsDriver driver;
  driver.SetOption("port", "631");
  driver.SetOption(key, value.c_str());
  const char* shown = driver.GetOption(key);
  const char* port = driver.GetOption("port");
  lumivex::SetMessageHandler(nullptr);

  const std::optional<int> number = lumivex::CupsDriver::ParsePort(value.c_str());
  if (number && (*number < 1 || *number > 65535)) return "port out of range taken";
  if (!port || std::strlen(port) > 5) return "port shown as a long text";
  const int shown_port = std::atoi(port);
  if (shown_port < 1 || shown_port > 65535) return "port setting out of range";
  if (std::strcmp(key, "port") == 0 && shown_port != (number ? *number : 631))
    return "port changed to something else than the value";
  (void)shown;

  if (!IsTag(lumivex::CupsDriver::NaturalLanguage(value.c_str()))) return "language is no tag";

  int version[3] = {-1, -1, -1};
  if (lumivex::CupsDriver::ParseVersion(value.c_str(), version)) {
    for (int part : version)
      if (part < 0) return "negative version part";
  } else if (version[0] != -1 || version[1] != -1 || version[2] != -1) {
    return "a refused version line changed the output";
  }
  return "";
}

}  // namespace cups_settings_fuzz
