#include "harness/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace harness {

PtyPair::PtyPair() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + strerror(errno));
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  slave_path_ = name;
  termios settings;
  tcgetattr(slave_, &settings);
  cfmakeraw(&settings);
  tcsetattr(slave_, TCSANOW, &settings);
}

PtyPair::~PtyPair() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

std::string PtyPair::Read(size_t n, int idle_ms) {
  std::string data;
  char buffer[65536];
  while (data.size() < n) {
    pollfd waiting{master_, POLLIN, 0};
    int ready = poll(&waiting, 1, idle_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t length = read(master_, buffer, sizeof(buffer));
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    data.append(buffer, static_cast<size_t>(length));
  }
  return data;
}

std::string PtyPair::ReadAll(int idle_ms) { return Read(static_cast<size_t>(-1), idle_ms); }

void PtyPair::Write(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t written = write(master_, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) throw std::runtime_error(std::string("pty write: ") + strerror(errno));
    done += static_cast<size_t>(written);
  }
}

termios PtyPair::Settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

}  // namespace harness
