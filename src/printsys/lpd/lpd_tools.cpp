// Running the LPD tools and restarting lpd.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "printsys/lpd/lpd_state.h"
#include "printsys/printcap/printcap.h"
#include "printsys/printconf/printconf.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/process_lookup.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

constexpr size_t kMaxArguments = 9;

// A read stream over text already collected.
struct TextCookie {
  std::string text;
  size_t pos = 0;
};

ssize_t TextRead(void* cookie, char* buf, size_t size) {
  auto* c = static_cast<TextCookie*>(cookie);
  size_t n = std::min(size, c->text.size() - c->pos);
  std::memcpy(buf, c->text.data() + c->pos, n);
  c->pos += n;
  return static_cast<ssize_t>(n);
}

int TextClose(void* cookie) {
  delete static_cast<TextCookie*>(cookie);
  return 0;
}

FILE* TextStream(std::string text) {
  auto* cookie = new TextCookie{std::move(text), 0};
  cookie_io_functions_t io{};
  io.read = TextRead;
  io.close = TextClose;
  FILE* f = fopencookie(cookie, "r", io);
  if (!f) delete cookie;
  return f;
}

// What LPRng's tools print, with exit status 0, when lpd cannot be reached.
bool LprngCouldNotConnect(const std::string& out) {
  for (const char* mark : {"cannot open connection", "Make sure the remote host supports the LPD protocol",
                           "connection to printer", "no connection"})
    if (out.find(mark) != std::string::npos) return true;
  return false;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

bool LpdRuns() { return FindProcess("lpd") != 0; }

// The init script with its standard error closed, waited for.
int RunInitScript(const char* action) {
  return ExecProgram(LpdSetting(LpdGetState().settings.reload), true, 0, 0, -1, 0, 0, {}, nullptr,
                     {action});
}

}  // namespace

FILE* call_lp(LpdQueue* queue, pid_t* pid_out, int timeout, const char* program,
              std::initializer_list<const char*> args) {
  if (!program) return nullptr;
  const LpdSettings& settings = LpdGetState().settings;
  std::vector<std::string> argv{program};
  if (queue) {
    std::string name = LPD_GetQueueName(queue);
    if (LpdIsLprng()) {
      argv.push_back("-P" + name + "@" + (settings.server ? *settings.server : std::string()));
    } else if (!(settings.lpc && *settings.lpc == program)) {
      argv.push_back("-P" + name);
    }
  }
  for (const char* arg : args) {
    if (!arg || argv.size() >= kMaxArguments) break;
    argv.emplace_back(arg);
  }

  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    return nullptr;
  }
  // Only the tool gets the reading end's counterpart; later children never
  // inherit the reading end.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  pid_t pid = 0;
  if (ExecProgramV(program, false, 0, fds[1], 0, fds[0], 0, {}, &pid, argv) == -1) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }

  if (pid_out) {
    *pid_out = pid;
    if (timeout > 0) WatchChild(pid, timeout, fds[0]);
    FILE* stream = fdopen(fds[0], "r");
    if (!stream) {
      close(fds[0]);
      return nullptr;
    }
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
  }

  // The output is read while the tool runs, so that a tool with more output
  // than a pipe holds never blocks on us.
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = WaitForChild(pid, false, 0);
  if (status != 0) {
    fprintf(stderr, "call_lp: Program %s failed with error code %d\n", program, status);
    return nullptr;
  }
  if (LpdIsLprng() && LprngCouldNotConnect(out)) {
    fprintf(stderr, "call_lp: Program %s failed: %s\n", program, FirstLine(out).c_str());
    return nullptr;
  }
  return TextStream(std::move(out));
}

int LPD_RestartServer() {
  LpdSettings& settings = LpdGetState().settings;
  if (settings.hold_restart) return 0;
  if (LpdIsLprng()) {
    PrintconfForceRebuild();
    ExecProgram("/usr/sbin/checkpc", true, 0, 0, 0, 0, 0, {}, nullptr, {"-f"});
    if (settings.reload) return RunInitScript(LpdRuns() ? "reload" : "start");
    FILE* out = call_lp(nullptr, nullptr, 0, LpdSetting(settings.lpc), {"reread"});
    if (!out) return 1;
    DrainAndClose(out);
    return 0;
  }
  if (!LpdRuns()) {
    if (settings.reload) return RunInitScript("start");
    Message("%s", Translate("Warning: Unable to restart the LPD daemon."));
    return 1;
  }
  FILE* out = call_lp(nullptr, nullptr, 0, LpdSetting(settings.lpc), {"restart", "all"});
  if (!out) return 1;
  DrainAndClose(out);
  return 0;
}

}  // namespace lumivex
