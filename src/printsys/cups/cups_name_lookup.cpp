#include "printsys/cups/cups_name_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "runtime/handles.h"
#include "runtime/quiet_thread.h"

namespace lumivex {

namespace {

// Lookups left running by calls that could not wait for them: past this
// many, a name server that never answers gets no more threads.
constexpr int kMaxAbandoned = 16;
std::atomic<int> g_abandoned{0};

using AddrInfo = std::unique_ptr<addrinfo, ReleaseWith<freeaddrinfo>>;

std::vector<http_addr_t> Addresses(const addrinfo* info) {
  std::vector<http_addr_t> addresses;
  for (; info; info = info->ai_next) {
    if (!info->ai_addr || info->ai_addrlen > sizeof(http_addr_t)) continue;
    if (info->ai_family != AF_INET && info->ai_family != AF_INET6) continue;
    http_addr_t address;
    memset(&address, 0, sizeof address);
    memcpy(&address, info->ai_addr, info->ai_addrlen);
    addresses.push_back(address);
  }
  return addresses;
}

// getaddrinfo; an empty list when the name is unknown.
std::vector<http_addr_t> Resolve(const std::string& host, const std::string& service, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return {};
  AddrInfo owned(found);
  return Addresses(owned.get());
}

// One lookup on its own thread. The thread and the waiting call share this;
// whichever is last frees it, so a call that stopped waiting leaves nothing
// the thread could touch.
struct Job {
  std::string host;
  std::string service;
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  bool abandoned = false;
  std::vector<http_addr_t> addresses;
};

CupsLookup Found(std::vector<http_addr_t> addresses) {
  CupsLookup lookup;
  lookup.status = addresses.empty() ? CupsLookup::Status::kUnknown : CupsLookup::Status::kFound;
  lookup.addresses = CupsAddresses(std::move(addresses));
  return lookup;
}

}  // namespace

CupsAddresses::CupsAddresses(std::vector<http_addr_t> addresses) {
  entries_.resize(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) {
    entries_[i].addr = addresses[i];
    entries_[i].next = i + 1 < addresses.size() ? &entries_[i + 1] : nullptr;
  }
}

bool CupsAddresses::Holds(const http_addr_t& address) const {
  http_addr_t wanted = address;
  for (const http_addrlist_t& entry : entries_) {
    http_addr_t mine = entry.addr;
    if (httpAddrEqual(&mine, &wanted) && httpAddrPort(&mine) == httpAddrPort(&wanted)) return true;
  }
  return false;
}

CupsLookup CupsLookUp(const std::string& name, int port, int most_ms) {
  const std::string service = std::to_string(port);
  if (name.starts_with("/")) {
    // A local socket: its path, nothing to ask anyone.
    std::vector<http_addr_t> local;
    using AddressList = std::unique_ptr<http_addrlist_t, ReleaseWith<httpAddrFreeList>>;
    AddressList list(httpAddrGetList(name.c_str(), AF_UNSPEC, service.c_str()));
    for (http_addrlist_t* entry = list.get(); entry; entry = entry->next)
      local.push_back(entry->addr);
    return Found(std::move(local));
  }
  std::string host = name;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) return {};
  // An address written out needs no name server.
  if (std::vector<http_addr_t> numeric = Resolve(host, service, AI_NUMERICHOST); !numeric.empty())
    return Found(std::move(numeric));
  if (most_ms <= 0 || g_abandoned.load() >= kMaxAbandoned) return {};

  auto job = std::make_shared<Job>();
  job->host = host;
  job->service = service;
  try {
    QuietThread([job] {
      std::vector<http_addr_t> addresses = Resolve(job->host, job->service, 0);
      std::lock_guard lock(job->mutex);
      job->addresses = std::move(addresses);
      job->done = true;
      if (job->abandoned) --g_abandoned;
      job->done_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  std::unique_lock lock(job->mutex);
  if (!job->done_signal.wait_for(lock, std::chrono::milliseconds(most_ms),
                                 [&] { return job->done; })) {
    job->abandoned = true;
    ++g_abandoned;
    CupsLookup late;
    late.status = CupsLookup::Status::kTimedOut;
    return late;
  }
  return Found(std::move(job->addresses));
}

}  // namespace lumivex
