// The bridge to Red Hat's printconf database and tool: its two paths, the
// rebuild run on LPRng restarts, and the database edits.
#pragma once

#include <libxml/tree.h>

namespace lumivex {

struct Queue;

void PrintconfSetPath(const char* key, const char* value);
const char* PrintconfGetPath(const char* key);
void PrintconfFreePaths();
int PrintconfIsActive();
// Runs the printconf tool with "--force-rebuild" and LC_ALL=C and waits for
// it; nothing happens without a tool path.
void PrintconfForceRebuild();

// The database's first child element named `name` of `node`; the queue
// element of that name under datatree/printconf/print_queues; how many queue
// elements there are. None or 0 when a level is missing.
xmlNodePtr PrintconfFindChild(const char* name, xmlNodePtr node);
xmlNodePtr PrintconfFindQueue(const char* name, xmlDocPtr doc);
int PrintconfCountQueues(xmlDocPtr doc);

// Database edits. Queues are named by the current driver; without a database
// path each edit does nothing and fails. The edits that change what the
// spooler serves restart it through the current driver and succeed only when
// that succeeds.
// 0 failure, 1 done, 2 when the queue belongs to a configured printer and
// printconf manages no queue: the caller sets the default by its own means.
int PrintconfSetDefaultQueue(Queue* queue);
void PrintconfRemoveQueue(Queue* queue);
// The same by name, for a queue whose record is gone already.
void PrintconfRemoveQueueNamed(const char* name);
// With `rename`, the alias becomes the queue's name and the old name an alias.
int PrintconfAddAlias(Queue* queue, const char* alias, int rename);
int PrintconfRemoveAlias(Queue* queue, const char* alias);
// Renames the queue itself when `old_name` is its name, else the alias; no
// restart.
int PrintconfRenameAlias(Queue* queue, const char* old_name, const char* new_name);

}  // namespace lumivex
