// An overall time limit on one exchange with a server. The client library's
// time-outs are per read: a server that trickles a byte now and then holds
// an exchange for as long as it likes. When the time is up, the socket of
// the watched connection is shut down, which ends whatever call of the
// library is waiting on it, however it reads.
#pragma once

#include <cups/http.h>

#include <ctime>

namespace lumivex {

// The default of the `timeout` setting, in seconds.
inline constexpr int kCupsDefaultTimeout = 120;

class CupsDeadline {
 public:
  // seconds <= 0: no limit. A deadline made inside another one ends no later.
  explicit CupsDeadline(int seconds);
  ~CupsDeadline();
  CupsDeadline(const CupsDeadline&) = delete;
  CupsDeadline& operator=(const CupsDeadline&) = delete;

  // The connection to cut when the time is up (again after a reconnection,
  // which opens a new socket).
  void Watch(http_t* http);
  bool Expired() const;
  // Milliseconds left, at most `most`: at least 1 while not expired, 0 once
  // expired.
  int RemainingMs(int most) const;

  // Says that the server on http did not answer in time, and notes a
  // failure of the print system.
  void ReportExpired(http_t* http) const;

  // The innermost deadline running, or none.
  static CupsDeadline* Current();

 private:
  friend struct CupsDeadlineAlarm;

  int seconds_;
  timespec end_{};
  bool limited_ = false;
  bool armed_ = false;
  timer_t timer_{};
  volatile int fd_ = -1;
  volatile bool expired_ = false;
  CupsDeadline* outer_;
  void (*previous_handler_)(int) = nullptr;
};

// httpReconnect2 within the current deadline (at most most_ms), watching the
// new socket; false when the time is up or the reconnection fails.
bool CupsReconnect(http_t* http, int most_ms);

}  // namespace lumivex
