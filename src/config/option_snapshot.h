// The option snapshot taken when a printer is copied: the source queue's
// options and its PPD's current values, applied to the new printer.
#pragma once

namespace lumivex {

struct Queue;

// Replaces the snapshot with the queue's options and its printer's PPD
// values (integer, real and choice options; no text options, so no
// password). 0 when the queue has no printer, else 1.
int SaveQueueOptions(Queue* queue);

// Applies the snapshot (in the reverse of saving) to the queue's printer: to
// its global options when to_global is set, else to the user's; without a
// printer, to the queue. Empties the snapshot; 0 when it was empty.
int RestoreQueueOptions(Queue* queue, int store, int to_global);

}  // namespace lumivex
