#include "harness/syslog_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "harness/sandbox.h"

namespace harness {

namespace {
constexpr const char* kLogPath = "/dev/log";
}

SyslogListener::SyslogListener() {
  if (!SandboxActive()) throw std::runtime_error("SyslogListener needs the sandbox");
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + strerror(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, kLogPath, sizeof(address.sun_path) - 1);
  unlink(kLogPath);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    throw std::runtime_error(std::string("bind /dev/log: ") + strerror(errno));
}

SyslogListener::~SyslogListener() {
  if (fd_ >= 0) close(fd_);
  unlink(kLogPath);
}

std::optional<SyslogRecord> SyslogListener::Next(int timeout_ms) {
  pollfd waiting{fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  char buffer[65536];
  ssize_t length = recv(fd_, buffer, sizeof(buffer), 0);
  if (length < 0) return std::nullopt;
  return Parse(std::string(buffer, static_cast<size_t>(length)));
}

std::vector<SyslogRecord> SyslogListener::Drain(int quiet_ms) {
  std::vector<SyslogRecord> records;
  while (auto record = Next(quiet_ms)) records.push_back(*record);
  return records;
}

// "<PRI>Mmm dd hh:mm:ss IDENT[PID]: TEXT", as glibc's syslog sends it.
SyslogRecord SyslogListener::Parse(const std::string& datagram) {
  SyslogRecord record;
  record.raw = datagram;
  if (datagram.empty() || datagram[0] != '<') return record;
  size_t close_angle = datagram.find('>');
  if (close_angle == std::string::npos) return record;
  record.priority = std::stoi(datagram.substr(1, close_angle - 1));
  constexpr size_t kTimestampLength = 16;  // "Mmm dd hh:mm:ss "
  size_t ident_start = close_angle + 1 + kTimestampLength;
  if (ident_start > datagram.size()) return record;
  size_t colon = datagram.find(": ", ident_start);
  if (colon == std::string::npos) return record;
  std::string head = datagram.substr(ident_start, colon - ident_start);
  size_t bracket = head.find('[');
  if (bracket != std::string::npos && head.back() == ']') {
    record.ident = head.substr(0, bracket);
    record.pid = std::stol(head.substr(bracket + 1, head.size() - bracket - 2));
  } else {
    record.ident = head;
  }
  record.text = datagram.substr(colon + 2);
  return record;
}

}  // namespace harness
