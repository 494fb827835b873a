// Whether the user may administer the server's queues.
#include "printsys/cups/cups_driver.h"

namespace lumivex {

// Any answer to a request under "/admin/" will do, whatever its status: a
// server that keeps refusing our credentials gives none.
int CupsDriver::IsAdministrator() {
  Reply reply =
      Request(NewRequest(IPP_OP_CUPS_GET_DEFAULT), "/admin/", nullptr, OnNoConnection::kQuiet);
  return reply.response ? 1 : 0;
}

}  // namespace lumivex
