// Job option texts from the spooler ("a=1 b='x y' duplex nocollate") parsed
// into a queue's printer: PPD options are marked in its PPD, other names
// become options of the queue. They set printer options, so they live with
// the configuration rather than with the queue options.
#pragma once

namespace lumivex {

struct Queue;

// Blank-separated words: name=value (value quoted with ' or ", or running to
// the first blank not escaped by a backslash) or a bare word, which with
// bare_booleans is "true", or "false" behind a "no" prefix, and otherwise
// empty. Returns how many options were set; 0 for no queue or no text.
int ParseQueueOptions(Queue* queue, const char* text, int store, int bare_booleans);

// The sum over the texts in order; 0 for no queue or count <= 0.
int ParseQueueOptionArgs(Queue* queue, int count, const char* const* texts, int bare_booleans);

}  // namespace lumivex
