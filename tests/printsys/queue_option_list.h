// A queue's options as (name, value) pairs, oldest first, for comparisons.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "printsys/queue.h"

namespace queue_test {

using Options = std::vector<std::pair<std::string, std::string>>;

inline Options OptionsOf(lumivex::Queue* queue) {
  Options options;
  for (lumivex::QueueOption* option = lumivex::FirstQueueOption(queue); option;
       option = lumivex::NextQueueOption(option))
    options.insert(options.begin(), {option->name, option->value.value_or("(none)")});
  return options;
}

inline Options OptionsOf(lumivex::Queue& queue) { return OptionsOf(&queue); }

}  // namespace queue_test
