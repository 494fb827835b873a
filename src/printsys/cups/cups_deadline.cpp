#include "printsys/cups/cups_deadline.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "printsys/print_system.h"
#include "runtime/messages.h"
#include "runtime/quiet_thread.h"

namespace lumivex {

namespace {

// How long one wait of the library lasts before it asks the hook whether to
// wait on: the hook's answer comes at most this late after the deadline.
constexpr double kWaitSliceSeconds = 0.25;

// The call's deadline of each thread.
thread_local CupsDeadline* t_current = nullptr;

// A socket as it was when watched: its number may be another file's by the
// time the deadline passes, its inode is not.
struct WatchedSocket {
  int fd;
  dev_t device;
  ino_t inode;
  bool operator==(const WatchedSocket&) const = default;
};

void ShutDown(const WatchedSocket& socket) {
  struct stat now;
  if (fstat(socket.fd, &now) == 0 && S_ISSOCK(now.st_mode) && now.st_dev == socket.device &&
      now.st_ino == socket.inode)
    shutdown(socket.fd, SHUT_RDWR);
}

// The library's time-out hook: wait on (1) while the call has time left.
int KeepWaiting(http_t*, void*) {
  const CupsDeadline* deadline = CupsDeadline::Current();
  return deadline == nullptr || !deadline->Expired();
}

}  // namespace

struct CupsDeadline::State {
  int seconds = 0;
  bool limited = false;
  bool reported = false;
  int paused = 0;  // written by the calling thread only
  std::atomic<bool> expired{false};
  std::mutex mutex;
  std::condition_variable wake;
  Clock::time_point end;  // written under mutex, by the calling thread only
  bool stop = false;
  std::vector<WatchedSocket> sockets;
  std::thread watcher;

  bool Passed() const { return limited && paused == 0 && Clock::now() >= end; }

  void Watch() {
    std::unique_lock lock(mutex);
    while (!stop) {
      if (paused == 0 && Clock::now() >= end) {
        expired = true;
        for (const WatchedSocket& socket : sockets) ShutDown(socket);
        return;  // sockets watched from now on are shut down at once
      }
      if (paused)
        wake.wait(lock);
      else
        wake.wait_until(lock, end);
    }
  }

  void StartWatcher() {
    watcher = QuietThread([this] { Watch(); });
  }
};

CupsDeadline::CupsDeadline(int seconds) {
  if (t_current) {
    state_ = t_current->state_;
    return;
  }
  state_ = std::make_shared<State>();
  state_->seconds = seconds;
  state_->limited = seconds > 0;
  if (state_->limited) state_->end = Clock::now() + std::chrono::seconds(seconds);
  outermost_ = true;
  t_current = this;
}

CupsDeadline::~CupsDeadline() {
  if (!outermost_) return;
  t_current = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  if (state_->watcher.joinable()) state_->watcher.join();
}

CupsDeadline* CupsDeadline::Current() { return t_current; }

void CupsDeadline::Govern(http_t* http) {
  if (!http) return;
  httpSetTimeout(http, kWaitSliceSeconds, &KeepWaiting, nullptr);
  Watch(http);
}

void CupsDeadline::Watch(http_t* http) {
  if (!http) return;
  State& s = *state_;
  const int fd = httpGetFd(http);
  struct stat info;
  if (!s.limited || fd < 0 || fstat(fd, &info) != 0) return;
  const WatchedSocket socket{fd, info.st_dev, info.st_ino};
  std::lock_guard lock(s.mutex);
  if (std::find(s.sockets.begin(), s.sockets.end(), socket) == s.sockets.end())
    s.sockets.push_back(socket);
  if (Expired())
    ShutDown(socket);
  else if (!s.watcher.joinable())
    s.StartWatcher();
}

bool CupsDeadline::Expired() const { return state_->expired || state_->Passed(); }

int CupsDeadline::RemainingMs(int most) const {
  if (Expired()) return 0;
  if (!state_->limited) return most;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(state_->end - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 1, most));
}

std::optional<CupsDeadline::Clock::time_point> CupsDeadline::End() const {
  if (!state_->limited) return std::nullopt;
  return state_->end;
}

void CupsDeadline::ReportExpired(const char* host) {
  State& s = *state_;
  if (s.reported) return;
  s.reported = true;
  Message(Translate("The CUPS server %s did not answer within %d seconds."), host ? host : "",
          s.seconds);
  NotePrintSystemFailure();
}

void CupsDeadline::ReportExpired(http_t* http) {
  char host[256] = "";
  if (http) httpGetHostname(http, host, sizeof host);
  ReportExpired(host);
}

CupsDeadline::Pause::Pause() : deadline_(Current()), start_(Clock::now()) {
  if (!deadline_ || !deadline_->state_->limited) deadline_ = nullptr;
  if (!deadline_) return;
  std::lock_guard lock(deadline_->state_->mutex);
  ++deadline_->state_->paused;
}

CupsDeadline::Pause::~Pause() {
  if (!deadline_) return;
  State& s = *deadline_->state_;
  {
    std::lock_guard lock(s.mutex);
    s.end += Clock::now() - start_;
    --s.paused;
  }
  s.wake.notify_all();
}

CupsDeadline::Allowance::Allowance(Clock::duration most)
    : deadline_(Current()), most_(most), start_(Clock::now()) {
  if (deadline_ && (!deadline_->state_->limited || deadline_->Expired())) deadline_ = nullptr;
  if (!deadline_) return;
  State& s = *deadline_->state_;
  {
    std::lock_guard lock(s.mutex);
    s.end += most_;
  }
  s.wake.notify_all();
}

CupsDeadline::Allowance::~Allowance() {
  if (!deadline_) return;
  const Clock::duration unused = most_ - (Clock::now() - start_);
  if (unused <= Clock::duration::zero()) return;
  State& s = *deadline_->state_;
  {
    std::lock_guard lock(s.mutex);
    s.end -= unused;
  }
  s.wake.notify_all();
}

}  // namespace lumivex
