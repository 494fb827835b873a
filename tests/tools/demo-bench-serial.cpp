// Benchmark: copy throughput of serialprint to a pseudo-terminal reader
// against `cat` to the same reader, for serialprint's block sizes 96 (no
// speed configured), 1152 (115200 baud) and 8192 (a speed of a million or
// more). Every byte the reader gets is checked against the job. Run as root
// inside `unshare -m --propagation private` (scripts/bench-serial does).
//
//   demo-bench-serial SERIALPRINT [MEGABYTES] [ROUNDS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "demo-sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
  int master = -1;
  int slave = -1;
  std::string name;
  Pty() {
    char buffer[256];
    if (openpty(&master, &slave, buffer, nullptr, nullptr) != 0) demo::Die("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    name = buffer;
  }
  void Raw() {
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
};

// Starts argv with standard input from the job file and output to out (or
// inherited when -1); returns the pid.
pid_t Start(const std::vector<std::string>& argv, int out) {
  pid_t pid = fork();
  if (pid < 0) demo::Die("fork");
  if (pid == 0) {
    int in = open("/tmp/job", O_RDONLY);
    dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Reads the master until the whole job came (checking every byte) and the
// writer ended. The result is the copy time in seconds, from the first byte
// on the line to the last, so that start-up (configuration, printcap) does
// not count; -1 when a byte was lost or changed.
double Measure(Pty& pty, const std::string& job, const std::vector<std::string>& argv,
               bool to_slave) {
  pty.Raw();
  static std::vector<char> buffer(1 << 20);
  Clock::time_point first_byte{};
  Clock::time_point last_byte{};
  int out = -1;
  if (to_slave) out = open(pty.name.c_str(), O_WRONLY | O_NOCTTY);
  pid_t pid = Start(argv, out);
  if (out >= 0) close(out);
  size_t got = 0;
  bool same = true;
  int status = 0;
  bool ended = false;
  auto last_data = Clock::now();
  bool killed = false;
  while (got < job.size() || !ended) {
    pollfd p{pty.master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      ssize_t n = read(pty.master, buffer.data(), buffer.size());
      if (n > 0) {
        if (got == 0) first_byte = Clock::now();
        last_byte = Clock::now();
        size_t count = static_cast<size_t>(n);
        if (got + count > job.size() || memcmp(buffer.data(), job.data() + got, count) != 0)
          same = false;
        got += count;
        last_data = Clock::now();
      }
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    if (ended && got < job.size() && Clock::now() - last_data > std::chrono::seconds(2)) break;
    // A writer that stalls for long is stopped; the round then counts as failed.
    if (!ended && !killed && Clock::now() - last_data > std::chrono::seconds(30)) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  double seconds = std::chrono::duration<double>(last_byte - first_byte).count();
  if (!same || got != job.size() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "  %s: %zu of %zu bytes, %s, exit %d\n", argv[0].c_str(), got, job.size(),
            same ? "unchanged" : "CHANGED", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return -1;
  }
  return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s SERIALPRINT [MEGABYTES] [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::string serialprint = argv[1];
  size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 32;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  demo::EnterSandbox({demo::BuildTreeOf(serialprint)});
  demo::RequireRunnable(serialprint);

  std::string job(megabytes << 20, '\0');
  std::mt19937 random(42);
  for (char& c : job) c = static_cast<char>(random());
  demo::WriteFile("/tmp/job", job);

  Pty pty;
  struct Case {
    const char* label;
    const char* attributes;
    size_t block;
  } cases[] = {
      {"no speed", "", 96},
      {"115200 baud", " serial_baud=\"115200\"", 1152},
      {"1000000 baud", " serial_baud=\"1000000\"", 8192},
  };
  printf(
      "Job: %zu MB of random bytes; %d rounds, each runs serialprint then cat;\n"
      "throughput from the first byte on the line to the last (best round);\n"
      "ratio: the median over the rounds of cat's time / serialprint's time.\n\n",
      megabytes, rounds);
  printf("%-14s %6s %12s %12s %8s\n", "serialprint", "block", "serialprint", "cat", "ratio");
  bool ok = true;
  for (const Case& c : cases) {
    demo::WriteSerialPrinter("bench", pty.name, c.attributes);
    double best_serial = 1e9, best_cat = 1e9;
    std::vector<double> ratios;
    // Each pair runs back to back, so both see about the same machine load.
    for (int round = 0; round < rounds; ++round) {
      double s = Measure(pty, job, {serialprint, "-Pbench"}, false);
      double k = Measure(pty, job, {"cat"}, true);
      if (s < 0 || k < 0) {
        ok = false;
        continue;
      }
      best_serial = std::min(best_serial, s);
      best_cat = std::min(best_cat, k);
      ratios.push_back(k / s);
    }
    std::sort(ratios.begin(), ratios.end());
    double median = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    double mb = static_cast<double>(megabytes);
    printf("%-14s %6zu %8.1f MB/s %8.1f MB/s %8.2f\n", c.label, c.block, mb / best_serial,
           mb / best_cat, median);
  }
  printf("\n%s\n",
         ok ? "Every byte arrived unchanged in every run." : "BYTES WERE LOST OR CHANGED.");
  return ok ? 0 : 1;
}
