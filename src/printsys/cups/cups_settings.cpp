// The CUPS driver's settings: SetOption, GetOption and what Open fills in.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "printsys/cups/cups_driver.h"
#include "printsys/printconf/printconf.h"
#include "runtime/cups_globals.h"
#include "runtime/messages.h"
#include "runtime/text.h"
#include "runtime/users.h"

namespace lumivex {

namespace {

constexpr char kDefaultAddress[] = "127.0.0.1";
constexpr int kDefaultPort = 631;

bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

const char* Text(const std::optional<std::string>& setting) {
  return setting ? setting->c_str() : nullptr;
}

// The text settings whose value, or none, is stored as given.
std::optional<std::string>* PlainText(CupsSettings& s, const char* key) {
  if (Is(key, "restart")) return &s.restart;
  if (Is(key, "restart-arg")) return &s.restart_arg;
  if (Is(key, "restart-arg2")) return &s.restart_arg2;
  if (Is(key, "lpr")) return &s.lpr;
  if (Is(key, "lpoptions")) return &s.lpoptions;
  if (Is(key, "cupsconf")) return &s.cupsconf;
  if (Is(key, "cupsroot")) return &s.cupsroot;
  if (Is(key, "certs")) return &s.certs;
  return nullptr;
}

std::optional<std::string> Maybe(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A decimal number from 1 to most, blanks around it allowed.
std::optional<int> ParseNumber(const char* value, long most) {
  if (!value) return std::nullopt;
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(p, &end, 10);
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  if (errno != 0 || *end != '\0' || number < 1 || number > most) return std::nullopt;
  return static_cast<int>(number);
}

}  // namespace

std::optional<int> CupsDriver::ParsePort(const char* value) { return ParseNumber(value, 65535); }

std::optional<int> CupsDriver::ParseTimeout(const char* value) { return ParseNumber(value, 86400); }

void CupsDriver::SetOption(const char* key, const char* value) {
  if (!key) return;
  Operation operation(*this);
  CupsSettings& s = settings_;
  bool connection_setting = false;
  bool changed = false;
  if (Is(key, "user")) {
    s.user = value && *value ? Maybe(value) : std::nullopt;
    SetCupsUser(Text(s.user));
    connection_setting = true;
  } else if (Is(key, "password")) {
    s.password = Maybe(value);
    connection_setting = true;
  } else if (Is(key, "address")) {
    const std::string address = value ? value : kDefaultAddress;
    changed = s.address && *s.address != address;
    s.address = address;
    connection_setting = true;
  } else if (Is(key, "port")) {
    // A port that is no number from 1 to 65535 would only make every
    // connection fail: it is refused, and the one set before stays.
    const std::optional<int> port = value ? ParsePort(value) : std::optional<int>(kDefaultPort);
    if (!port) {
      Message(Translate("Invalid CUPS port \"%s\": keeping %d."), value,
              s.port ? s.port : kDefaultPort);
      return;
    }
    changed = *port != s.port;
    s.port = *port;
    connection_setting = true;
  } else if (Is(key, "timeout")) {
    const std::optional<int> timeout =
        value ? ParseTimeout(value) : std::optional<int>(kCupsDefaultTimeout);
    if (!timeout) {
      Message(Translate("Invalid CUPS timeout \"%s\": keeping %d seconds."), value, s.timeout);
      return;
    }
    s.timeout = *timeout;
  } else if (Is(key, "autorestart")) {
    s.autorestart = value && Is(value, "yes");
  } else if (Is(key, "encrypt")) {
    s.encrypt = value && Is(value, "yes");
    connection_setting = true;
  } else if (Is(key, "submit-with-ipp")) {
    submit_job_ = IsTrue(value) ? &SubmitJobIpp : &SubmitJobLp;
  } else if (std::optional<std::string>* text = PlainText(s, key)) {
    *text = Maybe(value);
  } else {
    PrintconfSetPath(key, value);
  }

  if (connection_setting && open_) ClearPrintSystemFailure();
  if (changed && open_) ReadAfterConnectionChange();
}

void CupsDriver::ReadAfterConnectionChange() {
  FreeQueues();
  ReadQueues();
  ReadJobs(nullptr);
}

const char* CupsDriver::GetOption(const char* key) {
  if (!key) return nullptr;
  const CupsSettings& s = settings_;
  if (Is(key, "user")) return Text(s.user);
  if (Is(key, "password")) return s.password ? s.password->c_str() : "";
  if (Is(key, "address")) return Text(s.address);
  if (Is(key, "port")) {
    std::snprintf(port_text_, sizeof port_text_, "%d", s.port);
    return port_text_;
  }
  if (Is(key, "timeout")) {
    std::snprintf(timeout_text_, sizeof timeout_text_, "%d", s.timeout);
    return timeout_text_;
  }
  if (Is(key, "autorestart")) return s.autorestart ? "yes" : "no";
  if (Is(key, "encrypt")) return s.encrypt ? "yes" : "no";
  if (Is(key, "submit-with-ipp")) return submit_job_ == &SubmitJobIpp ? "true" : "false";
  if (std::optional<std::string>* text = PlainText(settings_, key)) return Text(*text);
  return PrintconfGetPath(key);
}

void CupsDriver::FillDefaults() {
  CupsSettings& s = settings_;
  if (!s.user) {
    s.user = GetUserName();
    SetCupsUser(s.user->c_str());
  }
  if (!s.address) s.address = kDefaultAddress;
  if (s.port == 0) s.port = kDefaultPort;
  if (!s.cupsconf) s.cupsconf = "/etc/cups";
  if (!s.cupsroot) s.cupsroot = "/usr";
  if (!s.restart) s.restart = "/etc/rc.d/init.d/cups";
  if (!s.lpr) s.lpr = *s.cupsroot + "/bin/lp";
  if (!s.lpoptions) s.lpoptions = *s.cupsroot + "/bin/lpoptions";
}

}  // namespace lumivex
