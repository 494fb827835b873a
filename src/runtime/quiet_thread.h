// A thread of the library's own that takes none of the process's signals:
// they stay with the caller's threads, as the caller has arranged them.
#pragma once

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace lumivex {

template <typename Function>
std::thread QuietThread(Function&& function) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  struct Restore {
    sigset_t mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{old};
  return std::thread(std::forward<Function>(function));
}

}  // namespace lumivex
