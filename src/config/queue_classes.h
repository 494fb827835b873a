// The classes a queue belongs to, so that a copy of it can join them too.
#pragma once

#include <string>
#include <vector>

namespace lumivex {

struct Queue;

struct ClassSummary {
  std::string name;
  std::string description;
  std::string location;
};

// The classes that have the queue as a member, the last class found first;
// empty unless the print system has classes.
std::vector<ClassSummary> ListQueueClasses(Queue* queue);

// Puts the queue in each class, creating the classes that are gone. 1 when
// every entry succeeded; 0 for an empty list or any failure (each reported,
// the walk goes on).
int AddQueueToClasses(Queue* queue, const std::vector<ClassSummary>& classes);

}  // namespace lumivex
