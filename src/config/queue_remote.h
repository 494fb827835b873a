// Whether a queue prints to another host.
#pragma once

namespace lumivex {

struct Queue;

// With a printer for the queue: 1 when its connection names a remote host;
// without one, the driver's IsNetworkQueue.
int QueueIsRemote(Queue* queue);

}  // namespace lumivex
