// One time limit on a whole call of the CUPS driver: every connection (its
// TLS upgrade included), request, reconnection, host and download of the
// call shares it, so a server cannot stretch a call by how many classes it
// names or how slowly it answers. The client library's time-outs are per
// read, and a server that trickles a byte now and then would hold a call as
// long as it likes: a watcher thread shuts the call's sockets down when the
// time is up, and the library's time-out hook gives up from then on (under
// TLS the library retries a read of a shut socket). No signal is used: the
// caller's handlers, masks and alarms stay as they are, on any thread.
#pragma once

#include <cups/http.h>

#include <chrono>
#include <memory>
#include <optional>

namespace lumivex {

// The default of the `timeout` setting, in seconds.
inline constexpr int kCupsDefaultTimeout = 120;

class CupsDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts a call's deadline of `seconds` (<= 0: no limit); made while a
  // call's deadline runs on this thread, it is that one.
  explicit CupsDeadline(int seconds);
  ~CupsDeadline();
  CupsDeadline(const CupsDeadline&) = delete;
  CupsDeadline& operator=(const CupsDeadline&) = delete;

  // The deadline of the call running on this thread, or none.
  static CupsDeadline* Current();

  // Puts http's socket under the deadline: it is shut down when the time
  // is up. Again after the library opened a new socket (a reconnection).
  void Watch(http_t* http);
  // For the driver's own connections: Watch, and the library's waits on
  // http end once the time is up (the time-out hook stays with http, and
  // asks the deadline of the call running then).
  void Govern(http_t* http);
  bool Expired() const;
  // Milliseconds left, at most `most`: at least 1 while not expired, 0 once
  // expired.
  int RemainingMs(int most) const;
  // When the time is up; none without a limit.
  std::optional<Clock::time_point> End() const;

  // Says once per call that the server on host did not answer in time, and
  // notes a failure of the print system.
  void ReportExpired(const char* host);
  void ReportExpired(http_t* http);

  // Stops the clock while it lives: for what runs on this machine with a
  // limit of its own (the restart program) and for the caller's own data
  // (a job read from a pipe). Whatever the server sent, and the work of
  // reading, merging and freeing it, stays on the call's time.
  class Pause {
   public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    CupsDeadline* deadline_;
    Clock::time_point start_;
  };

  // More time for a piece of the caller's own data on its way to the
  // server (a large job to a distant server is slow without being stuck):
  // the deadline moves by up to `most` while it lives, and back by what the
  // writing did not use. Time is earned only by the writing it is for: a
  // server that takes a body at once has none left to spend on its answer.
  class Allowance {
   public:
    explicit Allowance(Clock::duration most);
    ~Allowance();
    Allowance(const Allowance&) = delete;
    Allowance& operator=(const Allowance&) = delete;

   private:
    CupsDeadline* deadline_;
    Clock::duration most_;
    Clock::time_point start_;
  };

  struct State;

 private:
  std::shared_ptr<State> state_;
  bool outermost_ = false;
};

}  // namespace lumivex
