// The addresses of a server's name, looked up within a time limit. The
// client library looks a name up before its own time limit starts, and a
// name server that never answers holds it as long as the resolver's settings
// say (minutes); the names are the configured one and those a server's
// answers give (a class or a PPD on another host), so a server that also
// answers for its names' domain would choose how long a call takes.
#pragma once

#include <cups/http.h>

#include <string>
#include <vector>

namespace lumivex {

// An address list for httpConnect2, which copies it.
class CupsAddresses {
 public:
  CupsAddresses() = default;
  explicit CupsAddresses(std::vector<http_addr_t> addresses);
  CupsAddresses(CupsAddresses&&) = default;
  CupsAddresses& operator=(CupsAddresses&&) = default;
  CupsAddresses(const CupsAddresses&) = delete;
  CupsAddresses& operator=(const CupsAddresses&) = delete;

  bool empty() const { return entries_.empty(); }
  // nullptr when empty; valid while this lives.
  http_addrlist_t* list() { return entries_.empty() ? nullptr : entries_.data(); }
  // Whether address (with its port) is one of these.
  bool Holds(const http_addr_t& address) const;

 private:
  std::vector<http_addrlist_t> entries_;
};

struct CupsLookup {
  enum class Status { kFound, kUnknown, kTimedOut };
  Status status = Status::kUnknown;
  CupsAddresses addresses;
};

// The addresses of host on port (stream sockets; a host beginning with "/"
// is a local socket, one in brackets an IPv6 address), waiting at most
// most_ms milliseconds. A lookup that is not done by then is left to end by
// itself on a thread of its own, which takes no signal of the process and
// holds nothing of the caller's.
CupsLookup CupsLookUp(const std::string& host, int port, int most_ms);

}  // namespace lumivex
