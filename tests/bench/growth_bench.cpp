// Growth with the size of input that a job or a site controls, measured in
// one run (scripts/bench-growth): the cost of one item at N items and at 64N
// items for
//  1. a job's option text (the -Z text) parsed into a queue's options, with
//     every name distinct;
//  2. a rule file whose lines all add rules to one MIME type.
// Linear work costs about as much per item at both sizes; the larger input
// no longer fits the processor's caches, which makes an item up to a few
// times dearer. Work that walks what it already holds costs about 64 times as
// much per item at 64N, or more. Exits 1 when the cost of one item grows 16
// times or more, which lies between the two with room either way. Each
// figure is the best of a number of runs by the thread's CPU time, which
// other processes do not add to, taken in turn at both sizes so that a busy
// moment weighs on both.
//
//   growth_bench [N (1000)] [ROUNDS (5)]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "config/queue_option_parse.h"
#include "jobs/mime.h"
#include "printsys/queue.h"

using namespace lumivex;

namespace {

constexpr int kScale = 64;       // the larger input, in times N
constexpr double kBound = 16.0;  // on the growth of the cost of one item

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Time(const std::function<void()>& run) {
  const double start = CpuSeconds();
  run();
  return CpuSeconds() - start;
}

// The best times of one item at n and at kScale * n items. A run at n is
// short, so each round takes several of them to one of the larger.
struct PerItem {
  double small = 1e30, large = 1e30;
};

PerItem Measure(int n, int rounds, const std::function<void(int)>& run) {
  PerItem best;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < kScale / 4; ++i)
      best.small = std::min(best.small, Time([&] { run(n); }) / n);
    best.large = std::min(best.large, Time([&] { run(kScale * n); }) / (kScale * n));
    // Far past the bound, more rounds only take long to say the same.
    if (best.large >= 4 * kBound * best.small) break;
  }
  return best;
}

std::string OptionText(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "option" + std::to_string(i) + "=v" + std::to_string(i) + " ";
  return text;
}

PerItem ParseOptions(int n, int rounds) {
  const std::string small = OptionText(n), large = OptionText(kScale * n);
  return Measure(n, rounds, [&](int count) {
    Queue queue;
    if (ParseQueueOptions(&queue, (count == n ? small : large).c_str(), 0, 1) != count) {
      std::fprintf(stderr, "option text: wrong count\n");
      std::exit(2);
    }
  });
}

std::string WriteRules(const std::string& dir, int count) {
  const std::string path = dir + "/" + std::to_string(count) + ".types";
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::perror(path.c_str());
    std::exit(2);
  }
  for (int i = 0; i < count; ++i) std::fprintf(file, "application/x-one e%d string(0,m%d)\n", i, i);
  std::fclose(file);
  return path;
}

PerItem LoadRules(int n, int rounds) {
  char dir[] = "/tmp/growth-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  const std::string small = WriteRules(dir, n), large = WriteRules(dir, kScale * n);
  const PerItem best = Measure(n, rounds, [&](int count) {
    MimeDatabase database;
    MimeLoadTypesFile(&database, (count == n ? small : large).c_str());
    if (MimeCountTypes(&database) != 1) {
      std::fprintf(stderr, "rule file: wrong type count\n");
      std::exit(2);
    }
  });
  unlink(small.c_str());
  unlink(large.c_str());
  rmdir(dir);
  return best;
}

bool Report(const char* what, int n, const PerItem& cost) {
  const double growth = cost.large / std::max(cost.small, 1e-12);
  std::printf("%-28s %7d: %7.3f us each  %8d: %7.3f us each  growth %5.1f (bound %.0f) %s\n", what,
              n, cost.small * 1e6, kScale * n, cost.large * 1e6, growth, kBound,
              growth < kBound ? "ok" : "TOO STEEP");
  return growth < kBound;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (n <= 0 || n > 1000000 || rounds <= 0) {
    std::fprintf(stderr, "usage: growth_bench [N (1000)] [ROUNDS (5)]\n");
    return 2;
  }
  bool ok = Report("job option text (options)", n, ParseOptions(n, rounds));
  ok &= Report("rule lines of one MIME type", n, LoadRules(n, rounds));
  return ok ? 0 : 1;
}
