#include "runtime/tty_echo.h"

#include <termios.h>

#include <cstdio>
#include <optional>

namespace lumivex {

namespace {

std::optional<termios> g_saved;

}  // namespace

void TtyEchoOff(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    perror("tcgetattr");
    return;
  }
  g_saved = settings;
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) perror("tcsetattr");
}

void TtyRestore(int fd) {
  if (!g_saved) return;  // nothing saved: leave the terminal alone
  if (tcsetattr(fd, TCSANOW, &*g_saved) != 0) perror("tcsetattr");
}

}  // namespace lumivex
