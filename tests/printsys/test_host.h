// A host for tests of the print-system layer on its own: it stands in for
// the configuration with printers that are only a queue name and a bound
// queue, global options in memory, and a record of what was stored. It is
// registered while it lives.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "printsys/print_system.h"
#include "printsys/print_system_host.h"

namespace testing_driver {

class TestHost : public lumivex::PrintSystemHost {
 public:
  struct Printer {
    std::string queue_name;
    lumivex::Queue* queue = nullptr;  // the bound queue, or none
  };

  TestHost() { lumivex::SetPrintSystemHost(this); }
  ~TestHost() override { lumivex::SetPrintSystemHost(nullptr); }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // The reference stays valid while the host lives.
  Printer& AddPrinter(const std::string& queue_name, lumivex::Queue* queue = nullptr) {
    printers.push_back({queue_name, queue});
    return printers.back();
  }

  std::deque<Printer> printers;
  std::map<std::string, std::string> global_options;  // as applied
  std::map<std::string, std::string> stored_options;  // the global document's own
  bool user_config = false;
  std::vector<std::string> stored;  // "global name=value" or "user name=value", in order

  void QueuesGoingAway(const std::function<bool(const lumivex::Queue*)>& gone) override {
    for (Printer& printer : printers)
      if (printer.queue && gone(printer.queue)) printer.queue = nullptr;
  }
  // As the configuration does: by the queue's name.
  bool QueueHasPrinter(lumivex::Queue* queue) override {
    lumivex::PrintSystem* driver = lumivex::CurrentPrintSystem();
    if (!queue || !driver) return false;
    const std::string name = driver->GetQueueName(queue);
    for (const Printer& printer : printers)
      if (!name.empty() && printer.queue_name == name) return true;
    return false;
  }
  const char* GlobalOption(const char* name) override {
    auto it = global_options.find(name);
    return it == global_options.end() ? nullptr : it->second.c_str();
  }
  bool HasUserConfig() override { return user_config; }
  std::optional<std::string> StoredGlobalOption(const char* name) override {
    auto it = stored_options.find(name);
    if (it == stored_options.end()) return std::nullopt;
    return it->second;
  }
  void StoreGlobalOption(const char* name, const char* value) override {
    Store("global", name, value);
  }
  void StoreUserGlobalOption(const char* name, const char* value) override {
    Store("user", name, value);
  }

 private:
  void Store(const char* where, const char* name, const char* value) {
    global_options[name] = value ? value : "";
    stored.push_back(std::string(where) + " " + name + "=" + (value ? value : "(none)"));
  }
};

}  // namespace testing_driver
