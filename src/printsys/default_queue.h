// The default queue: the preferred printer of the configuration, else the
// print system's own default.
#pragma once

namespace lumivex {

struct Queue;

Queue* ResolveDefaultQueue();
// Stores the queue as the user's default printer and tells the driver;
// the driver's result, 0 for none.
int SaveDefaultQueue(Queue* queue);

}  // namespace lumivex
