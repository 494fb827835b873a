#include <strings.h>

#include "printsys/print_system.h"
#include "printsys/queue.h"

namespace lumivex {

namespace {

bool SameName(const std::string& stored, const char* name) {
  return strcasecmp(stored.c_str(), name) == 0;
}

std::optional<std::string> CopyOf(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

QueueOption* FindOption(const Queue* queue, const char* name) {
  if (!queue || !name) return nullptr;
  for (QueueOption* option = queue->options.get(); option; option = option->next.get())
    if (SameName(option->name, name)) return option;
  return nullptr;
}

}  // namespace

QueueOption::~QueueOption() {
  // Unlink one entry at a time so a long list is not freed by deep recursion.
  while (next) next = std::move(next->next);
}

Queue::~Queue() { ClearQueueOptions(this); }

const char* QueueOptionValue(const Queue* queue, const char* name) {
  const QueueOption* option = FindOption(queue, name);
  return option && option->value ? option->value->c_str() : nullptr;
}

QueueOption* FirstQueueOption(Queue* queue) { return queue ? queue->options.get() : nullptr; }

QueueOption* NextQueueOption(QueueOption* option) { return option ? option->next.get() : nullptr; }

unsigned QueueOptionFlags(const QueueOption* option) { return option ? option->flags : 0; }

void SetQueueOption(Queue* queue, const char* name, const char* value) {
  if (!queue || !name) return;
  if (QueueOption* option = FindOption(queue, name)) {
    option->value = CopyOf(value);
    return;
  }
  AddQueueOption(queue, name, value);
}

void AddQueueOption(Queue* queue, const char* name, const char* value) {
  if (!queue || !name) return;
  PrintSystem* driver = CurrentPrintSystem();
  if (driver && driver->FilterQueueOption(queue, name, value) == 0) return;
  auto option = std::make_unique<QueueOption>();
  option->name = name;
  option->value = CopyOf(value);
  option->next = std::move(queue->options);
  queue->options = std::move(option);
  ++queue->option_count;
}

void RemoveQueueOption(Queue* queue, const char* name) {
  if (!queue || !name) return;
  for (std::unique_ptr<QueueOption>* link = &queue->options; *link; link = &(*link)->next) {
    if (SameName((*link)->name, name)) {
      std::unique_ptr<QueueOption> gone = std::move(*link);
      *link = std::move(gone->next);
      --queue->option_count;
      return;
    }
  }
}

void ClearQueueOptions(Queue* queue) {
  if (!queue) return;
  queue->options.reset();
  queue->option_count = 0;
}

}  // namespace lumivex
