// Growth with the size of input that a job or a site controls, measured in
// one run (scripts/bench-growth): the time for 10x the input against 1x for
//  1. a job's option text (the -Z text) parsed into a queue's options, with
//     every name distinct;
//  2. a rule file whose lines all add rules to one MIME type.
// Each figure is the best of ROUNDS. Exits 1 when a ratio is 20 or more
// (linear work gives about 10).
//
//   growth_bench [N (8000)] [ROUNDS (3)]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "best_time.h"
#include "config/queue_option_parse.h"
#include "jobs/mime.h"
#include "printsys/queue.h"

using namespace lumivex;

namespace {

using bench::Seconds;

std::string OptionText(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "option" + std::to_string(i) + "=v" + std::to_string(i) + " ";
  return text;
}

double ParseOptions(int count, int rounds) {
  const std::string text = OptionText(count);
  return Seconds(
      [&] {
        Queue queue;
        if (ParseQueueOptions(&queue, text.c_str(), 0, 1) != count) {
          std::fprintf(stderr, "option text: wrong count\n");
          std::exit(2);
        }
      },
      rounds);
}

double LoadRules(int count, int rounds) {
  char dir[] = "/tmp/growth-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  const std::string path = std::string(dir) + "/one.types";
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::perror(path.c_str());
    std::exit(2);
  }
  for (int i = 0; i < count; ++i) std::fprintf(file, "application/x-one e%d string(0,m%d)\n", i, i);
  std::fclose(file);
  const double seconds = Seconds(
      [&] {
        MimeDatabase database;
        MimeLoadTypesFile(&database, path.c_str());
        if (MimeCountTypes(&database) != 1) {
          std::fprintf(stderr, "rule file: wrong type count\n");
          std::exit(2);
        }
      },
      rounds);
  unlink(path.c_str());
  rmdir(dir);
  return seconds;
}

bool Report(const char* what, int n, double small, double large) {
  const double ratio = large / std::max(small, 1e-9);
  std::printf("%-28s %7d: %9.4f s  %7d: %9.4f s  ratio %6.1f (bound 20)\n", what, n, small, 10 * n,
              large, ratio);
  return ratio < 20;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 8000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (n <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: growth_bench [N (8000)] [ROUNDS (3)]\n");
    return 2;
  }
  bool ok =
      Report("job option text (options)", n, ParseOptions(n, rounds), ParseOptions(10 * n, rounds));
  ok &= Report("rule lines of one MIME type", n, LoadRules(n, rounds), LoadRules(10 * n, rounds));
  return ok ? 0 : 1;
}
