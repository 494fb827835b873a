#include "harness/run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "harness/programs.h"

extern char** environ;

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

void DropToNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(kNogroupGid) != 0 || setuid(kNobodyUid) != 0) {
    perror("harness: drop to nobody");
    _exit(126);
  }
}

std::vector<std::string> BuildEnvironment(const RunOptions& options) {
  std::vector<std::string> env;
  if (!options.clear_env)
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  auto remove = [&](const std::string& name) {
    std::erase_if(env, [&](const std::string& entry) { return name_of(entry) == name; });
  };
  for (const std::string& name : options.unset) remove(name);
  for (const std::string& entry : options.env) {
    remove(name_of(entry));
    env.push_back(entry);
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for pid until the deadline; kills it with SIGKILL past it.
int WaitWithDeadline(pid_t pid, Clock::time_point deadline, bool* timed_out) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline && !*timed_out) {
      *timed_out = true;
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

RunResult Run(const RunOptions& options) {
  if (options.argv.empty()) throw std::invalid_argument("Run: no program");
  if (std::string unlisted = UnlistedProgram(options.argv[0]); !unlisted.empty()) {
    ADD_FAILURE() << unlisted;
    return {.exit_code = 127, .err = unlisted};
  }
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("Run: pipe");
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = BuildEnvironment(options);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("Run: fork");
  if (pid == 0) {
    if (options.stdin_is_null) {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.as_nobody) DropToNobody();
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    execvpe(argv[0], argv.data(), envp.data());
    fprintf(stderr, "harness: exec %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  RunResult result;
  auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.stdin_data.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  signal(SIGPIPE, SIG_IGN);
  int open_outputs = 2;
  while (open_outputs > 0 || in_fd >= 0) {
    if (Clock::now() >= deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    int ready = poll(fds, 3, 50);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t length = read(fds[i].fd, buffer, sizeof(buffer));
      if (length > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(length));
      } else if (length == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_outputs;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t length =
          write(in_fd, options.stdin_data.data() + written, options.stdin_data.size() - written);
      if (length > 0) written += static_cast<size_t>(length);
      if ((length < 0 && errno != EAGAIN && errno != EINTR) ||
          written == options.stdin_data.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  for (int fd : {out_pipe[0], err_pipe[0], in_fd})
    if (fd >= 0) close(fd);

  int status = WaitWithDeadline(pid, deadline + std::chrono::seconds(5), &result.timed_out);
  if (status >= 0 && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (status >= 0 && WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

int RunInChild(const std::function<int()>& fn, bool as_nobody, int timeout_ms) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("RunInChild: fork");
  if (pid == 0) {
    if (as_nobody) DropToNobody();
    int rc = 1;
    try {
      rc = fn();
    } catch (const std::exception& error) {
      fprintf(stderr, "RunInChild: %s\n", error.what());
      rc = 125;
    }
    fflush(nullptr);
    _exit(rc);
  }
  bool timed_out = false;
  int status =
      WaitWithDeadline(pid, Clock::now() + std::chrono::milliseconds(timeout_ms), &timed_out);
  if (status < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace harness
