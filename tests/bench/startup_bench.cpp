// Start-up figures of serialprint, measured in one run (scripts/bench-startup):
// whole runs printing a 100-byte job to a pseudo-terminal, with printcaps of
// 100, 1,000 and 10,000 queues (as many printers configured), with 4,000 and
// 40,000 global options, and the run with 100 printers against the libcups
// reference (cups_ppd_reference) on the same PPD. Every figure is the median
// of whole process runs, taken round by round. Run as root inside `unshare -m --propagation
// private`: it mounts its own /tmp, an overlay over /etc and its own /dev.
//
//   startup_bench SERIALPRINT REFERENCE PPD [ROUNDS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo-sandbox.h"

namespace {

constexpr const char* kJobPath = "/tmp/job";
constexpr size_t kJobSize = 100;

struct Pty {
  int master = -1;
  int slave = -1;
  std::string name;
};

Pty OpenPty() {
  Pty pty;
  char name[256];
  if (openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0) demo::Die("openpty");
  fcntl(pty.master, F_SETFD, FD_CLOEXEC);
  fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
  pty.name = name;
  return pty;
}

size_t Drain(int master) {
  size_t total = 0;
  char buffer[4096];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 0) > 0) {
    ssize_t n = read(master, buffer, sizeof(buffer));
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

// A site: the printcap of `queues` queues and a configuration of as many
// printers (q0 first in the document, so last in the printer list) and
// `options` global options, kept under DIR and bound over /etc in turn.
struct Site {
  const char* what;
  int queues;
  int options;
  std::string dir;
  std::vector<double> times;
};

void Use(const Site& site) {
  for (const char* file : {"printcap", "tessarinprinter.cfg"}) {
    std::string target = std::string("/etc/") + file;
    umount2(target.c_str(), MNT_DETACH);
    demo::Mount((site.dir + "/" + file).c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
  }
}

void WriteSite(const Site& site, const std::string& ppd, const std::string& device) {
  const int queues = site.queues;
  const int options = site.options;
  demo::MakeDirs(site.dir);
  std::string printcap;
  for (int i = 0; i < queues; ++i) {
    std::string q = "q" + std::to_string(i);
    printcap += q + "|Queue " + std::to_string(i) +
                ":\\\n\t:lp=/dev/null:\\\n\t:sd=/var/spool/lpd/" + q + ":\n\n";
  }
  demo::WriteFile(site.dir + "/printcap", printcap);
  std::string config = "<?xml version=\"1.0\"?>\n<lumivex system=\"lprng\" version=\"2.5.6\">\n";
  for (int i = 0; i < options; ++i)
    config += "  <option name=\"bench-option-" + std::to_string(i) + "\" value=\"value " +
              std::to_string(i) + "\"/>\n";
  for (int i = 0; i < queues; ++i)
    config += "  <printer queue=\"q" + std::to_string(i) + "\" ppd=\"" + ppd +
              "\" connection=\"serial\" serial_device=\"" + device +
              "\" serial_baud=\"19200\" serial_bits=\"8\" serial_parity=\"none\" "
              "serial_flow=\"none\"/>\n";
  config += "</lumivex>\n";
  demo::WriteFile(site.dir + "/tessarinprinter.cfg", config);
}

// One whole run of the program: its CPU time (user and system, from start
// to exit, children included) in seconds, which a busy machine disturbs far
// less than the wall clock; a negative figure when it failed.
double RunOnce(const std::vector<std::string>& argv, bool job_on_stdin) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, job_on_stdin ? kJobPath : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t child = -1;
  int failed = posix_spawn(&child, args[0], &files, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) return -1;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpu : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One whole serialprint run on the site in use; it must print the whole job.
double Serialprint(const std::string& serialprint, const Pty& pty, const char* what) {
  double t = RunOnce({serialprint, "-Pq0", "-Jbench", "-nroot"}, true);
  size_t received = Drain(pty.master);
  if (t < 0 || received != kJobSize) {
    fprintf(stderr, "%s: serialprint failed (received %zu of %zu bytes)\n", what, received,
            kJobSize);
    exit(1);
  }
  return t;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s SERIALPRINT REFERENCE PPD [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::string ppd = argv[3];
  int rounds = argc > 4 ? std::max(1, atoi(argv[4])) : 21;
  // The PPD may lie under the machine's /tmp, which the sandbox hides.
  int ppd_fd = open(ppd.c_str(), O_RDONLY | O_CLOEXEC);
  if (ppd_fd < 0) demo::Die("open " + ppd);
  demo::EnterSandbox({demo::BuildTreeOf(argv[1]), demo::BuildTreeOf(argv[2])});
  demo::RequireRunnable(argv[1]);
  demo::RequireRunnable(argv[2]);
  mkdir("/tmp/lumivex", 0755);
  std::string local_ppd = "/tmp/lumivex/bench.ppd";
  {
    std::string content;
    char buffer[65536];
    for (ssize_t n; (n = read(ppd_fd, buffer, sizeof(buffer))) > 0;)
      content.append(buffer, static_cast<size_t>(n));
    demo::WriteFile(local_ppd, content);
    close(ppd_fd);
  }
  demo::WriteFile(
      "/etc/tessarin.conf",
      "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"/tmp/lumivex\"/>"
      "</tessarin>\n");
  demo::WriteFile(kJobPath, std::string(kJobSize, 'x'));

  const std::string serialprint = argv[1];
  const std::string reference = argv[2];
  Pty pty = OpenPty();
  std::vector<Site> sites = {
      {"100 queues and printers", 100, 0, "/tmp/sites/q100", {}},
      {"1,000 queues and printers", 1000, 0, "/tmp/sites/q1000", {}},
      {"10,000 queues and printers", 10000, 0, "/tmp/sites/q10000", {}},
      {"100 printers, 4,000 global options", 100, 4000, "/tmp/sites/o4000", {}},
      {"100 printers, 40,000 global options", 100, 40000, "/tmp/sites/o40000", {}},
  };
  for (const Site& site : sites) WriteSite(site, local_ppd, pty.name);
  demo::WriteFile("/etc/printcap", "");  // bind mount targets
  demo::WriteFile("/etc/tessarinprinter.cfg", "");
  std::vector<double> reference_times;
  // Round by round, every site in turn, so that a slower moment of the
  // machine weighs on all figures alike; the first round only warms up.
  for (int round = 0; round <= rounds; ++round) {
    for (Site& site : sites) {
      Use(site);
      double t = Serialprint(serialprint, pty, site.what);
      if (round > 0) site.times.push_back(t);
    }
    double t = RunOnce({reference, local_ppd}, false);
    if (t < 0) {
      fprintf(stderr, "the libcups reference failed on %s\n", local_ppd.c_str());
      return 1;
    }
    if (round > 0) reference_times.push_back(t);
  }
  printf("PPD: %s\nCPU time of whole runs (user and system), medians of %d rounds\n", ppd.c_str(),
         rounds);
  for (const Site& site : sites) printf("  %-38s %8.2f ms\n", site.what, Median(site.times) * 1e3);
  double theirs = Median(reference_times);
  printf("  %-38s %8.2f ms (open, mark defaults, conflicts)\n", "libcups reference", theirs * 1e3);

  double r1 = Median(sites[1].times) / Median(sites[0].times);
  double r2 = Median(sites[2].times) / Median(sites[1].times);
  double r3 = Median(sites[4].times) / Median(sites[3].times);
  double r4 = Median(sites[0].times) / theirs;
  auto verdict = [](bool ok) { return ok ? "ok" : "TOO SLOW"; };
  printf("\nqueue start-up ratio 1,000 / 100:     %.2f (must be < 2)   %s\n", r1, verdict(r1 < 2));
  printf("queue start-up ratio 10,000 / 1,000:  %.2f (must be < 2)   %s\n", r2, verdict(r2 < 2));
  printf("global options ratio 40,000 / 4,000:  %.2f (must be < 2)   %s\n", r3, verdict(r3 < 2));
  printf("serialprint (100 printers) / libcups: %.2f (must be <= 1.0) %s\n", r4,
         verdict(r4 <= 1.0));
  return r1 < 2 && r2 < 2 && r3 < 2 && r4 <= 1.0 ? 0 : 1;
}
