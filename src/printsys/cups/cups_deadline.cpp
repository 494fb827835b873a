#include "printsys/cups/cups_deadline.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>

#include "printsys/print_system.h"
#include "runtime/messages.h"
#include "runtime/signals.h"

// glibc names the field only from 2.35 on in its headers.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace lumivex {

namespace {

// The innermost deadline running; each links to the one around it.
CupsDeadline* volatile g_innermost = nullptr;

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

int64_t MillisecondsUntil(const timespec& end) {
  const timespec now = Now();
  return (end.tv_sec - now.tv_sec) * 1000 + (end.tv_nsec - now.tv_nsec) / 1000000;
}

bool Passed(const timespec& end) {
  const timespec now = Now();
  return now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec);
}

}  // namespace

// Only what is safe in a signal handler: the clock, shutdown and flags.
struct CupsDeadlineAlarm {
  static void Handle(int) {
    for (CupsDeadline* d = g_innermost; d; d = d->outer_) {
      if (!d->limited_ || !Passed(d->end_)) continue;
      d->expired_ = true;
      if (d->fd_ >= 0) shutdown(d->fd_, SHUT_RDWR);
    }
  }
};

CupsDeadline::CupsDeadline(int seconds) : seconds_(seconds), outer_(g_innermost) {
  if (seconds > 0) {
    limited_ = true;
    end_ = Now();
    end_.tv_sec += seconds;
  }
  // An inner exchange ends no later than the one around it.
  if (outer_ && outer_->limited_ &&
      (!limited_ || outer_->end_.tv_sec < end_.tv_sec ||
       (outer_->end_.tv_sec == end_.tv_sec && outer_->end_.tv_nsec < end_.tv_nsec))) {
    limited_ = true;
    end_ = outer_->end_;
    seconds_ = outer_->seconds_;
  }
  g_innermost = this;
  if (!limited_) return;
  // To this thread: another one of the process may be blocked in anything.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event.sigev_notify_thread_id = gettid();
  if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
  previous_handler_ = SetSignalHandler(SIGALRM, &CupsDeadlineAlarm::Handle);
  itimerspec when{};
  when.it_value = end_;
  armed_ = timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) == 0;
  if (!armed_) {
    timer_delete(timer_);
    SetSignalHandler(SIGALRM, previous_handler_);
  }
}

CupsDeadline::~CupsDeadline() {
  if (armed_) {
    timer_delete(timer_);
    // A signal of the timer may still be on its way; it must not reach the
    // handler before ours (by default, SIGALRM ends the process).
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGALRM)) {
      sigset_t alarm;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      const timespec now{};
      sigtimedwait(&alarm, nullptr, &now);
    }
    SetSignalHandler(SIGALRM, previous_handler_);
  }
  g_innermost = outer_;
}

void CupsDeadline::Watch(http_t* http) {
  fd_ = http ? httpGetFd(http) : -1;
  if (Expired() && fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

bool CupsDeadline::Expired() const {
  if (expired_) return true;
  if (limited_ && Passed(end_)) return true;
  return outer_ && outer_->Expired();
}

int CupsDeadline::RemainingMs(int most) const {
  if (Expired()) return 0;
  if (!limited_) return most;
  return static_cast<int>(std::clamp<int64_t>(MillisecondsUntil(end_), 1, most));
}

void CupsDeadline::ReportExpired(http_t* http) const {
  char host[256] = "";
  if (http) httpGetHostname(http, host, sizeof host);
  Message(Translate("The CUPS server %s did not answer within %d seconds."), host, seconds_);
  NotePrintSystemFailure();
}

CupsDeadline* CupsDeadline::Current() { return g_innermost; }

bool CupsReconnect(http_t* http, int most_ms) {
  CupsDeadline* deadline = CupsDeadline::Current();
  const int ms = deadline ? deadline->RemainingMs(most_ms) : most_ms;
  if (ms <= 0 || httpReconnect2(http, ms, nullptr) != 0) return false;
  if (deadline) deadline->Watch(http);
  return true;
}

}  // namespace lumivex
