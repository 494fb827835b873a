#include "printsys/cups/cups_link.h"

#include <sys/socket.h>

#include <string>

#include "printsys/cups/cups_deadline.h"

namespace lumivex {

bool CupsLink::Ready(int most_ms) {
  const http_status_t status = httpGetStatus(http_);
  if (httpGetFd(http_) >= 0 && status != HTTP_STATUS_ERROR && status < HTTP_STATUS_BAD_REQUEST)
    return true;
  return Renew(most_ms);
}

bool CupsLink::Renew(int most_ms) {
  CupsDeadline* deadline = CupsDeadline::Current();
  const int ms = deadline ? deadline->RemainingMs(most_ms) : most_ms;
  http_addr_t* address = httpGetAddress(http_);
  if (ms <= 0 || !address) return false;
  // The very address of this connection, not its name again: credentials
  // go where they went before. A local socket is named by its path.
  char name[1024] = "";
  if (httpAddrFamily(address) == AF_LOCAL)
    httpAddrString(address, name, sizeof name);
  else
    httpGetHostname(http_, name, sizeof name);
  http_addrlist_t only{};
  only.addr = *address;
  // A TLS upgrade talks on the new socket only once the deadline watches it.
  const http_encryption_t encryption = httpGetEncryption(http_);
  const bool upgrade = encryption == HTTP_ENCRYPTION_REQUIRED;
  HttpConnection fresh(httpConnect2(name, httpAddrPort(address), &only, httpAddrFamily(address),
                                    upgrade ? HTTP_ENCRYPTION_IF_REQUESTED : encryption, 1, ms,
                                    nullptr));
  if (!fresh) return false;
  if (deadline) deadline->Govern(fresh.get());
  if (upgrade && httpEncryption(fresh.get(), HTTP_ENCRYPTION_REQUIRED) != 0) return false;
  own_ = std::move(fresh);
  http_ = own_.get();
  return true;
}

}  // namespace lumivex
