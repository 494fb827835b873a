// The common head of every driver queue record (printer or class) and the
// queue's option list. Drivers derive their own queue records from Queue;
// code outside the drivers touches only this head.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumivex {

// One name/value option of a queue. The list runs newest first.
struct QueueOption {
  std::string name;
  std::optional<std::string> value;   // nullopt is a legal value
  std::uint8_t flags = 0;             // two one-bit flags; nothing sets them
  std::unique_ptr<QueueOption> next;  // the next (older) option

  ~QueueOption();  // releases the rest of the list without recursion
};

struct Queue {
  std::unique_ptr<QueueOption> options;  // newest first
  int selected_jobs = 0;                 // jobs whose selected flag is set
  int option_count = 0;                  // entries in options
  // The newest option of each name, by the name in lower case; kept by the
  // option functions below, so a lookup does not walk the list.
  std::unordered_map<std::string, QueueOption*> option_index;

  Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  virtual ~Queue();
};

// Option lookups; names are compared without regard to case. Texts belong to
// the list.
const char* QueueOptionValue(const Queue* queue, const char* name);
QueueOption* FirstQueueOption(Queue* queue);
QueueOption* NextQueueOption(QueueOption* option);
unsigned QueueOptionFlags(const QueueOption* option);

// Replaces the value of an existing option (keeping its place and the letter
// case of its name) or adds a new one through AddQueueOption. A null queue is
// accepted and changes nothing.
void SetQueueOption(Queue* queue, const char* name, const char* value);
// Adds an option at the head unless the current driver's FilterQueueOption
// takes it. Does not look for an existing option of the same name.
void AddQueueOption(Queue* queue, const char* name, const char* value);
void RemoveQueueOption(Queue* queue, const char* name);
void ClearQueueOptions(Queue* queue);

}  // namespace lumivex
