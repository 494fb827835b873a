// The idle callback and the pauses of polling loops.
#include <errno.h>
#include <time.h>

#include <algorithm>

#include "runtime/process.h"
#include "runtime/process_internal.h"

namespace lumivex {

namespace {
IdleCallback g_idle_callback = nullptr;
}

namespace process_internal {

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Polls sleep briefly so that a wait never keeps a processor busy; the idle
// callback still runs many times a second.
void PauseBetweenPolls(int64_t max_ms) {
  int64_t ms = std::clamp<int64_t>(max_ms, 0, 10);
  timespec pause{0, static_cast<long>(ms) * 1000000L};
  nanosleep(&pause, nullptr);  // an interruption just ends the pause early
}

}  // namespace process_internal

void SetIdleCallback(IdleCallback callback) { g_idle_callback = callback; }

void CallIdleCallback() {
  if (g_idle_callback) g_idle_callback();
}

void IdleSleep(int seconds) {
  const int64_t deadline = process_internal::NowMs() + static_cast<int64_t>(seconds) * 1000;
  for (int64_t now = process_internal::NowMs(); now < deadline; now = process_internal::NowMs()) {
    CallIdleCallback();
    process_internal::PauseBetweenPolls(deadline - now);
  }
}

}  // namespace lumivex
