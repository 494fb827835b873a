// Lifecycle and settings of the LPD drivers, and which of them the printcap
// model serves.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "printsys/lpd/lpd_print_system.h"
#include "printsys/print_system.h"
#include "printsys/print_system_host.h"
#include "printsys/printcap/printcap.h"
#include "printsys/printconf/printconf.h"
#include "runtime/hosts.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/process_lookup.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

constexpr const char* kEtcPrintcap = "/etc/printcap";

struct SettingKey {
  const char* key;
  std::optional<std::string> LpdSettings::*field;
  const char* fallback;  // filled by Open when unset; nullptr: none
  bool readable;         // GetOption answers for it
};

const SettingKey kSettings[] = {
    {"server", &LpdSettings::server, nullptr, true},
    {"lpc", &LpdSettings::lpc, "/usr/sbin/lpc", true},
    {"lpr", &LpdSettings::lpr, "/usr/bin/lpr", true},
    {"lprm", &LpdSettings::lprm, "/usr/bin/lprm", true},
    {"lpq", &LpdSettings::lpq, "/usr/bin/lpq", true},
    {"reload", &LpdSettings::reload, nullptr, false},
    {"spooldir", &LpdSettings::spooldir, "/var/spool/lpd", true},
    {"lpuser", &LpdSettings::lpuser, "lp", true},
    {"lpgroup", &LpdSettings::lpgroup, "lp", true},
};

const SettingKey* FindSetting(const char* key) {
  for (const auto& s : kSettings)
    if (std::strcmp(s.key, key) == 0) return &s;
  return nullptr;
}

}  // namespace

const char* LpdSetting(const std::optional<std::string>& setting) {
  return setting ? setting->c_str() : nullptr;
}

namespace {

// The driver whose queues are bound to the printcap model's entries.
LpdDriver* g_printcap_holder = nullptr;

}  // namespace

LpdDriver::~LpdDriver() {
  if (g_printcap_holder != this) return;
  FreeQueues();
  PrintcapFree();
  g_printcap_holder = nullptr;
}

void LpdDriver::HoldPrintcap() {
  if (g_printcap_holder && g_printcap_holder != this) {
    g_printcap_holder->FreeQueues();
    PrintcapClear();
  }
  g_printcap_holder = this;
}

// The printcap files are read as the print system in use reads them.
void LpdDriver::UsePrintcapSyntax() const {
  PrintcapSetSyntax(IsLprng() ? kPrintcapLprngSyntax : kPrintcapBsdSyntax);
}

void LpdDriver::Init() {
  HoldPrintcap();
  UsePrintcapSyntax();
  PrintcapSetPath(kEtcPrintcap);
  ReadPrintcap(kEtcPrintcap, kPrintcapEtcList, &LpdDriver::NewQueue);
  SetQueueListKnown(PrintcapReadFailed() ? 0 : 1);
}

int LpdDriver::Open(int start) {
  LpdSettings& s = state.settings;
  for (const auto& setting : kSettings)
    if (!(s.*setting.field) && setting.fallback) s.*setting.field = setting.fallback;
  if (!s.server) {
    std::string host = GetHostName();
    s.server = host.empty() ? "localhost" : host;
  }
  s.hold_restart = 0;
  ReopenStdFiles("/dev/null");
  if (start) {
    if (geteuid() == 0 && s.reload && FindProcess("lpd") == 0)
      ExecProgram({.path = s.reload->c_str(), .wait = true, .err = -1}, {"start"});
    if (IsLprng()) ReadJobs(nullptr);
  }
  return 1;
}

int LpdDriver::Close() {
  LpdSettings& s = state.settings;
  for (const auto& setting : kSettings) (s.*setting.field).reset();
  PrintconfFreePaths();
  FreeQueues();
  // A model that serves another driver is that driver's to release.
  if (!g_printcap_holder || g_printcap_holder == this) {
    PrintcapFree();
    g_printcap_holder = nullptr;
  }
  return 1;
}

int LpdDriver::Commit() {
  if (PrintcapWriteAll() <= 0) return 0;
  return RestartServer() == 0 ? 1 : 0;
}

int LpdDriver::ReadQueues() {
  HoldPrintcap();
  for (auto& q : state.queues) {
    q->seen = 0;
    q->entry = nullptr;
  }
  // Until rebound, queues answer to their stored names only.
  state.queues.Reindex();
  PrintcapClear();
  UsePrintcapSyntax();
  const char* selected = PrintcapGetSelectedPath();
  if (selected && std::strcmp(selected, kEtcPrintcap) != 0) {
    std::string path = selected;
    ReadPrintcap(path.c_str(), kPrintcapSelectedList, &LpdDriver::RebindQueue);
  }
  ReadPrintcap(kEtcPrintcap, kPrintcapEtcList, &LpdDriver::RebindQueue);
  SetQueueListKnown(PrintcapReadFailed() ? 0 : 1);
  // A queue whose entry is gone is released rather than kept without a name.
  std::vector<LpdQueue*> unbound;
  for (auto& q : state.queues)
    if (!q->entry) unbound.push_back(q.get());
  if (unbound.empty()) return 0;
  std::unordered_set<const Queue*> gone(unbound.begin(), unbound.end());
  CurrentPrintSystemHost().QueuesGoingAway([&gone](const Queue* q) { return gone.count(q) != 0; });
  for (LpdQueue* queue : unbound) FreeJobs(state.queues.Take(queue).get(), nullptr);
  return 0;
}

void LpdDriver::ReadJobs(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  const char* lpq = LpdSetting(state.settings.lpq);
  auto run = [&](LpdQueue* q, std::initializer_list<const char*> args) {
    pid_t pid = 0;
    FILE* out = call_lp(q, &pid, 20, lpq, args);
    if (!out) return;
    ParseLpq(out, q);  // lpq was collected by call_lp
  };
  if (queue) {
    run(queue, {});
  } else if (IsLprng()) {
    run(nullptr, {"-a"});
  } else {
    // lpq may not change the list, but take the next queue first anyway.
    std::vector<LpdQueue*> all;
    for (auto& q : state.queues) all.push_back(q.get());
    for (LpdQueue* q : all) run(q, {});
  }
}

void LpdDriver::SetOption(const char* key, const char* value) {
  if (!key) return;
  LpdSettings& s = state.settings;
  if (std::strcmp(key, "printcap") == 0) {
    if (value && access(value, F_OK) == 0) {
      std::string path = value;
      PrintcapSelectFile(path.c_str());
      ReadQueues();
      PrintcapSelectFile(path.c_str());
    } else {
      Message("%s", Translate("The specified printcap file does not exist!\n"));
    }
    return;
  }
  if (std::strcmp(key, "hold-restart") == 0) {
    s.hold_restart = value ? std::atoi(value) : 0;
    return;
  }
  if (const SettingKey* setting = FindSetting(key)) {
    // Without a value the setting is unset; Open fills in its default.
    if (value)
      s.*setting->field = value;
    else
      (s.*setting->field).reset();
    return;
  }
  PrintconfSetPath(key, value);
}

const char* LpdDriver::GetOption(const char* key) {
  if (!key) return nullptr;
  if (std::strcmp(key, "printcap") == 0) return PrintcapGetSelectedPath();
  if (const SettingKey* setting = FindSetting(key))
    return setting->readable ? LpdSetting(state.settings.*setting->field) : nullptr;
  if (std::strcmp(key, "hold-restart") == 0) return nullptr;
  return PrintconfGetPath(key);
}

}  // namespace lumivex
