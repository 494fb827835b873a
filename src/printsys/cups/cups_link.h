// The connection one exchange with a server goes on. After a refusal, an
// error or a closed socket the client library reconnects by itself before
// the next request, with a time limit of its own (30 s) that the call's
// deadline cannot shorten: such a connection is replaced instead, by a new
// one to the same address made within the call's deadline.
#pragma once

#include <cups/http.h>

#include "runtime/handles.h"

namespace lumivex {

class CupsLink {
 public:
  explicit CupsLink(http_t* http) : http_(http) {}
  CupsLink(const CupsLink&) = delete;
  CupsLink& operator=(const CupsLink&) = delete;

  http_t* get() const { return http_; }
  // Before each request: true when the connection can take it without the
  // library reconnecting on its own, after replacing it if need be; false
  // when no connection could be made in time (at most most_ms).
  bool Ready(int most_ms);
  // A new connection to the same address, with the same encryption, in
  // place of this one, whatever its state.
  bool Renew(int most_ms);

 private:
  http_t* http_;
  HttpConnection own_;
};

}  // namespace lumivex
