#include <string>
#include <string_view>

#include "printsys/print_system.h"
#include "printsys/queue.h"

namespace lumivex {

namespace {

// Names compare without regard to ASCII case.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::optional<std::string> CopyOf(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

QueueOption* FindOption(const Queue* queue, const char* name) {
  if (!queue || !name) return nullptr;
  auto it = queue->option_index.find(Folded(name));
  return it == queue->option_index.end() ? nullptr : it->second;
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
  queue->option_index[Folded(name)] = option.get();
  queue->options = std::move(option);
  ++queue->option_count;
}

void RemoveQueueOption(Queue* queue, const char* name) {
  if (!queue || !name) return;
  const std::string key = Folded(name);
  for (std::unique_ptr<QueueOption>* link = &queue->options; *link; link = &(*link)->next) {
    if (Folded((*link)->name) == key) {
      std::unique_ptr<QueueOption> gone = std::move(*link);
      *link = std::move(gone->next);
      --queue->option_count;
      // An older option of the same name, if any, is found from now on.
      QueueOption* older = link->get();
      while (older && Folded(older->name) != key) older = older->next.get();
      if (older)
        queue->option_index[key] = older;
      else
        queue->option_index.erase(key);
      return;
    }
  }
}

void ClearQueueOptions(Queue* queue) {
  if (!queue) return;
  queue->options.reset();
  queue->option_index.clear();
  queue->option_count = 0;
}

}  // namespace lumivex
