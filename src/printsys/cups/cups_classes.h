// Class administration on the CUPS server: each operation sends one
// request and changes the class record only when the server accepted it.
#pragma once

#include "printsys/cups/cups_refresh.h"

namespace lumivex {

// Creates the class with the printer as its member, or adds the printer to
// the class of that name (whose info and location are replaced).
CupsQueue* CupsCreateClass(CupsQueueModel& model, CupsRequestPort& port, const char* name,
                           const char* info, const char* location, CupsQueue* printer);
// A printer that is a member already stays one member: 1, nothing sent.
int CupsAddMember(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* klass,
                  CupsQueue* printer);
// Removing the last member deletes the class on the server (a class without
// members cannot be made so by a modify request); the record then has no
// member until the next refresh drops it.
int CupsRemoveMember(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* klass,
                     CupsQueue* printer);
int CupsDeleteClass(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* klass);

// The member walk: the first (next) member from the cursor on that names a
// queue.
CupsQueue* CupsFirstMember(const CupsQueueModel& model, CupsQueue* klass);
CupsQueue* CupsNextMember(const CupsQueueModel& model, CupsQueue* klass);
CupsQueue* CupsFindMember(const CupsQueueModel& model, CupsQueue* klass, const char* name);

}  // namespace lumivex
