// Running the LPD tools and restarting lpd.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printsys/lpd/lpd_print_system.h"
#include "printsys/printcap/printcap.h"
#include "printsys/printconf/printconf.h"
#include "runtime/handles.h"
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

// What the tools print when they could not do what was asked. Most of these
// come with exit status 0 (LPRng's always), so the text is what tells.
struct Refusal {
  const char* text;
  bool at_line_end;  // the line ends with the text
  bool lprng, bsd;   // the flavours whose tools print it
};

const Refusal kRefusals[] = {
    // LPRng cannot reach lpd.
    {"cannot open connection", false, true, false},
    {"Make sure the remote host supports the LPD protocol", false, true, false},
    {"connection to printer", false, true, false},
    {"no connection", false, true, false},
    // LPRng: lprm of another user's job ("no permissions 'root@localhost+19'"),
    // lpc without the right ("lp@localhost: no perm"), an unknown queue
    // ("spool queue for 'nosuch' does not exist on server localhost").
    {"no permissions '", false, true, true},
    {": no perm", true, true, true},
    {"spool queue for '", false, true, true},
    // BSD: lpc of an unknown queue ("unknown printer nosuch", exit 0).
    {"unknown printer", false, true, true},
};

// The line of the output in which the tool refused, if any.
std::optional<std::string> Refused(const std::string& out, bool lprng) {
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    for (const Refusal& r : kRefusals) {
      if (!(lprng ? r.lprng : r.bsd)) continue;
      size_t at = line.find(r.text);
      if (at != std::string::npos && (!r.at_line_end || at + std::strlen(r.text) == line.size()))
        return line;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Whether the tool itself has ended; children it left may still hold its
// output.
bool ToolEnded(pid_t pid) {
  if (ChildExited(pid)) return true;  // collected by the SIGCHLD handler
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == pid;
}

// Ends every process that still holds the pipe of the given inode (a tool
// that made itself a session of its own escapes its process group), except
// this one.
void EndPipeHolders(ino_t pipe_inode) {
  const std::string target = "pipe:[" + std::to_string(pipe_inode) + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end || pid <= 0 || pid == getpid()) continue;
    std::string fd_dir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      char link[64];
      ssize_t n = readlink((fd_dir + "/" + fd->d_name).c_str(), link, sizeof link - 1);
      if (n <= 0) continue;
      if (std::string(link, static_cast<size_t>(n)) == target) {
        kill(static_cast<pid_t>(pid), SIGKILL);
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
}

// The tool and whatever it left behind.
void EndTool(pid_t pid, ino_t pipe_inode) {
  kill(-pid, SIGKILL);
  if (!ToolEnded(pid)) kill(pid, SIGKILL);
  EndPipeHolders(pipe_inode);
}

using Clock = std::chrono::steady_clock;

enum class Collected { kEnded, kTimedOut, kTooMuch };

// Collects the tool's output until it has ended, until the deadline, or
// until it has printed more than limit bytes. *eof tells whether every writer
// closed the pipe.
Collected Collect(int fd, pid_t pid, Clock::time_point deadline, size_t limit, std::string* out,
                  bool* eof_out) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool& eof = *eof_out;
  eof = false;
  long long nap_us = 1000;  // a tool that closed its output mostly ends right after
  for (;;) {
    const bool ended = ToolEnded(pid);
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        if (static_cast<size_t>(n) > limit - out->size()) return Collected::kTooMuch;
        out->append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) eof = true;
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    // A tool that has ended has said all it will; a child of it that holds
    // the pipe does not keep us waiting.
    if (ended) return Collected::kEnded;
    const auto now = Clock::now();
    if (now >= deadline) return Collected::kTimedOut;
    const long long left_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (eof) {
      usleep(static_cast<useconds_t>(std::min(nap_us, left_ms * 1000)));
      nap_us = std::min<long long>(nap_us * 2, 100000);
    } else {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(100, left_ms)));
    }
  }
}

bool LpdRuns() { return FindProcess("lpd") != 0; }

}  // namespace

// The init script with its standard error closed, waited for.
int LpdDriver::RunInitScript(const char* action) {
  return ExecProgram({.path = LpdSetting(state.settings.reload), .wait = true, .err = -1},
                     {action});
}

FILE* LpdDriver::call_lp(LpdQueue* queue, pid_t* pid_out, int timeout, const char* program,
                         std::initializer_list<const char*> args) {
  if (!program) return nullptr;
  const LpdSettings& settings = state.settings;
  std::vector<std::string> argv{program};
  if (queue) {
    std::string name = GetQueueName(queue);
    if (IsLprng()) {
      argv.push_back("-P" + name + "@" + (settings.server ? *settings.server : std::string()));
    } else if (!(settings.lpc && *settings.lpc == program)) {
      argv.push_back("-P" + name);
    }
  }
  for (const char* arg : args) {
    if (!arg || argv.size() >= kMaxArguments) break;
    argv.emplace_back(arg);
  }

  std::optional<PipePair> output = PipePair::Open();
  if (!output) {
    std::perror("pipe");
    return nullptr;
  }
  // Only the tool gets the writing end; later children never inherit the
  // reading end.
  fcntl(output->read_end.get(), F_SETFD, FD_CLOEXEC);
  struct stat pipe_stat {};
  fstat(output->read_end.get(), &pipe_stat);
  pid_t pid = 0;
  if (ExecProgramV({.path = program,
                    .out = output->write_end.get(),
                    .close1 = output->read_end.get(),
                    .pid_out = &pid,
                    .own_group = true},
                   argv) == -1) {
    return nullptr;
  }
  output->write_end.release();  // closed by the call

  // Every call has a time limit, also one made without a limit; the output
  // is read while the tool runs, so a tool with more output than a pipe
  // holds never blocks on us.
  int limit = timeout > 0 ? std::min(timeout, state.tool_time_limit) : state.tool_time_limit;
  std::string out;
  bool eof = false;
  const Collected collected =
      Collect(output->read_end.get(), pid, Clock::now() + std::chrono::seconds(limit),
              state.tool_output_limit, &out, &eof);
  if (collected != Collected::kEnded) {
    EndTool(pid, pipe_stat.st_ino);
  } else if (!eof) {
    // Ended, but what it left running still holds the output.
    kill(-pid, SIGKILL);
    EndPipeHolders(pipe_stat.st_ino);
  }
  output->read_end.reset();
  int status = WaitForChild(pid, false, 0);
  if (pid_out) *pid_out = 0;  // collected already
  if (collected == Collected::kTimedOut) {
    fprintf(stderr, "call_lp: Program %s did not end within %d seconds\n", program, limit);
    return nullptr;
  }
  if (collected == Collected::kTooMuch) {
    fprintf(stderr, "call_lp: Program %s printed more than %zu bytes\n", program,
            state.tool_output_limit);
    return nullptr;
  }
  if (status != 0) {
    fprintf(stderr, "call_lp: Program %s failed with error code %d\n", program, status);
    return nullptr;
  }
  if (!pid_out) {
    if (std::optional<std::string> refusal = Refused(out, IsLprng())) {
      fprintf(stderr, "call_lp: Program %s failed: %s\n", program, refusal->c_str());
      return nullptr;
    }
  }
  return TextStream(std::move(out));
}

int LpdDriver::RestartServer() {
  LpdSettings& settings = state.settings;
  if (settings.hold_restart) return 0;
  if (IsLprng()) {
    PrintconfForceRebuild();
    ExecProgram({.path = "/usr/sbin/checkpc", .wait = true}, {"-f"});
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
