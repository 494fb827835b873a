// The CUPS default queue: the environment's choice or the server's, and
// changing the server's default or the user's.
#pragma once

#include <string>

#include "printsys/cups/cups_refresh.h"

namespace lumivex {

// LPDEST, else PRINTER (unless "lp"), else the server's default.
CupsQueue* CupsGetDefaultQueue(const CupsQueueModel& model, CupsRequestPort& port);
// The server's default; the choice is stored in the configuration only once
// the server has accepted it.
int CupsSetDefaultQueue(CupsRequestPort& port, CupsQueue* queue);
// lpoptions -h address:port -d queue, against the configured server.
int CupsSetUserDefaultQueue(CupsRequestPort& port, const char* lpoptions, CupsQueue* queue);

}  // namespace lumivex
