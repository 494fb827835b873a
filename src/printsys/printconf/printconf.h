// The bridge to Red Hat's printconf database and tool: its two paths, the
// rebuild run on LPRng restarts, and the database edits.
#pragma once

namespace lumivex {

struct Queue;

void PrintconfSetPath(const char* key, const char* value);
const char* PrintconfGetPath(const char* key);
void PrintconfFreePaths();
int PrintconfIsActive();
// Runs the printconf tool with "--force-rebuild" and LC_ALL=C and waits for
// it; nothing happens without a tool path.
void PrintconfForceRebuild();

// Database edits: 0 failure, 1 done, 2 (default queue only) "not managed
// here, set it by other means".
int PrintconfSetDefaultQueue(Queue* queue);

}  // namespace lumivex
