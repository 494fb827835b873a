// A print-system driver for tests: it knows a fixed set of queues, records
// every call it receives (in memory, and appended to a file when one is
// named), and fails or notes failures on request.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printsys/print_system.h"
#include "printsys/queue.h"

namespace testing_driver {

struct TestQueue : lumivex::Queue {
  std::string name;
};

class TestDriver : public lumivex::PrintSystem {
 public:
  TestDriver(int id, const char* name, std::uint32_t capabilities = 0)
      : PrintSystem(id, name, capabilities, {0, 0, 0}) {}

  std::vector<std::string> calls;
  std::string log_path;  // calls are also appended here when set
  int open_result = 1;
  bool note_failure_on_open = false;
  int close_result = 1;
  std::string default_queue;  // GetDefaultQueue's queue name, empty for none
  int user_default_result = 1;
  std::function<std::string()> close_probe;  // its text is logged with "Close"

  void AddTestQueue(const std::string& name) {
    auto queue = std::make_unique<TestQueue>();
    queue->name = name;
    queues_.push_back(std::move(queue));
  }
  void AddTestQueues(const std::string& comma_separated) {
    size_t start = 0;
    while (start <= comma_separated.size()) {
      size_t end = comma_separated.find(',', start);
      if (end == std::string::npos) end = comma_separated.size();
      if (end > start) AddTestQueue(comma_separated.substr(start, end - start));
      start = end + 1;
    }
  }
  TestQueue* QueueNamed(const std::string& name) {
    for (auto& queue : queues_)
      if (queue->name == name) return queue.get();
    return nullptr;
  }
  // Forgets a queue as a refresh would, keeping its record alive so that a
  // stale reference stays readable.
  void DropQueue(const std::string& name) {
    for (auto it = queues_.begin(); it != queues_.end(); ++it) {
      if ((*it)->name == name) {
        dropped_.push_back(std::move(*it));
        queues_.erase(it);
        return;
      }
    }
  }

  void Init() override { Record("Init"); }
  int Open(int start) override {
    Record("Open " + std::to_string(start));
    if (note_failure_on_open) lumivex::NotePrintSystemFailure();
    return open_result;
  }
  int Close() override {
    Record(close_probe ? "Close " + close_probe() : "Close");
    return close_result;
  }
  void SetOption(const char* key, const char* value) override {
    Record(std::string("SetOption ") + key + "=" + (value ? value : "(none)"));
  }
  lumivex::Queue* FindQueue(const char* name) override {
    Record(std::string("FindQueue ") + (name ? name : "(none)"));
    return name ? QueueNamed(name) : nullptr;
  }
  int IsValidQueue(lumivex::Queue* queue) override {
    for (auto& mine : queues_)
      if (mine.get() == queue) return 1;
    return 0;
  }
  int CompareQueueName(lumivex::Queue* queue, const char* name) override {
    return strcmp(static_cast<TestQueue*>(queue)->name.c_str(), name);
  }
  const char* GetQueueName(lumivex::Queue* queue) override {
    return queue ? static_cast<TestQueue*>(queue)->name.c_str() : "";
  }
  const char* GetQueueLocation(lumivex::Queue* queue) override { return queue ? "test room" : ""; }
  lumivex::Queue* GetDefaultQueue() override {
    return default_queue.empty() ? nullptr : QueueNamed(default_queue);
  }
  int SetUserDefaultQueue(lumivex::Queue* queue) override {
    Record(std::string("SetUserDefaultQueue ") + GetQueueName(queue));
    return user_default_result;
  }
  // Takes every rename; the queue record keeps its name.
  int RenameAlias(lumivex::Queue*, const char* old_name, const char* new_name) override {
    Record(std::string("RenameAlias ") + old_name + "|" + new_name);
    return 1;
  }
  // Takes "landscape" and "portrait" as the real drivers do.
  int FilterQueueOption(lumivex::Queue* queue, const char* name, const char*) override {
    Record(std::string("FilterQueueOption ") + name);
    if (strcmp(name, "landscape") == 0 || strcmp(name, "portrait") == 0) {
      lumivex::SetQueueOption(queue, "orientation-requested",
                              strcmp(name, "landscape") == 0 ? "4" : "3");
      return 0;
    }
    return 1;
  }

 private:
  void Record(const std::string& call) {
    calls.push_back(call);
    if (log_path.empty()) return;
    if (FILE* file = fopen(log_path.c_str(), "a")) {
      fprintf(file, "%s\n", call.c_str());
      fclose(file);
    }
  }

  std::vector<std::unique_ptr<TestQueue>> queues_;
  std::vector<std::unique_ptr<TestQueue>> dropped_;
};

}  // namespace testing_driver
