// A datagram socket bound at /dev/log inside the sandbox: receives what
// syslog(3) sends from this process and from its children.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harness {

struct SyslogRecord {
  int priority = -1;  // facility * 8 + severity, e.g. 51 = LOG_LPR|LOG_ERR
  std::string ident;  // "Lumivex"
  long pid = -1;      // from "ident[pid]:", -1 when absent
  std::string text;   // message after "ident[pid]: "
  std::string raw;    // the whole datagram
};

class SyslogListener {
 public:
  SyslogListener();  // binds /dev/log (the sandbox must be active)
  ~SyslogListener();
  SyslogListener(const SyslogListener&) = delete;
  SyslogListener& operator=(const SyslogListener&) = delete;

  // The next record, waiting at most timeout_ms.
  std::optional<SyslogRecord> Next(int timeout_ms = 2000);
  // Every record that arrives until none has come for quiet_ms.
  std::vector<SyslogRecord> Drain(int quiet_ms = 200);

  static SyslogRecord Parse(const std::string& datagram);

 private:
  int fd_ = -1;
};

}  // namespace harness
