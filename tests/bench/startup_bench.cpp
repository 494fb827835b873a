// Start-up figures of serialprint, measured in one run (scripts/bench-startup):
// whole runs printing a 100-byte job to a pseudo-terminal, with printcaps of
// 100, 1,000 and 10,000 queues (as many printers configured), with 4,000 and
// 40,000 global options, and with 100 printers on a PPD of a few lines; and
// the libcups reference (cups_ppd_reference) on the same two PPDs. Every
// figure is the median of whole process runs, taken round by round. Growth
// is judged by the cost of one more queue or option at the small and at the
// large sites; the PPD engine by what the large PPD adds to a run of
// serialprint against what it adds to a run of the reference, and the whole
// run with 100 printers against the reference's. Run as root inside `unshare -m --propagation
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
// The bound on the growth of the marginal cost per queue and per option
// between the small and the large sites: linear start-up gives about 1,
// quadratic about 10.
constexpr double kGrowthBound = 3.0;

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
  bool minimal_ppd = false;  // the PPD of a few lines instead of the large one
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
  const std::string minimal_ppd = "/tmp/lumivex/minimal.ppd";
  demo::WriteFile(
      minimal_ppd,
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
      "*PCFileName: \"MINIMAL.PPD\"\n*Manufacturer: \"Lumivex\"\n"
      "*Product: \"(Minimal)\"\n*ModelName: \"Minimal\"\n"
      "*ShortNickName: \"Minimal\"\n*NickName: \"Minimal\"\n"
      "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
      "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n");
  demo::WriteFile(
      "/etc/tessarin.conf",
      "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"/tmp/lumivex\"/>"
      "</tessarin>\n");
  demo::WriteFile(kJobPath, std::string(kJobSize, 'x'));

  const std::string serialprint = argv[1];
  const std::string reference = argv[2];
  Pty pty = OpenPty();
  std::vector<Site> sites = {
      {"100 queues and printers", 100, 0, "/tmp/sites/q100", false, {}},
      {"1,000 queues and printers", 1000, 0, "/tmp/sites/q1000", false, {}},
      {"10,000 queues and printers", 10000, 0, "/tmp/sites/q10000", false, {}},
      {"100 printers, 4,000 global options", 100, 4000, "/tmp/sites/o4000", false, {}},
      {"100 printers, 40,000 global options", 100, 40000, "/tmp/sites/o40000", false, {}},
      {"100 printers, a PPD of a few lines", 100, 0, "/tmp/sites/minimal", true, {}},
  };
  for (const Site& site : sites)
    WriteSite(site, site.minimal_ppd ? minimal_ppd : local_ppd, pty.name);
  demo::WriteFile("/etc/printcap", "");  // bind mount targets
  demo::WriteFile("/etc/tessarinprinter.cfg", "");
  std::vector<double> reference_times, reference_minimal_times;
  // Round by round, every site in turn, so that a slower moment of the
  // machine weighs on all figures alike; the first round only warms up.
  for (int round = 0; round <= rounds; ++round) {
    for (Site& site : sites) {
      Use(site);
      double t = Serialprint(serialprint, pty, site.what);
      if (round > 0) site.times.push_back(t);
    }
    for (const std::string& file : {local_ppd, minimal_ppd}) {
      double t = RunOnce({reference, file}, false);
      if (t < 0) {
        fprintf(stderr, "the libcups reference failed on %s\n", file.c_str());
        return 1;
      }
      if (round > 0) (file == local_ppd ? reference_times : reference_minimal_times).push_back(t);
    }
  }
  printf("PPD: %s\nCPU time of whole runs (user and system), medians of %d rounds\n", ppd.c_str(),
         rounds);
  for (const Site& site : sites) printf("  %-38s %8.2f ms\n", site.what, Median(site.times) * 1e3);
  const double theirs = Median(reference_times), theirs_minimal = Median(reference_minimal_times);
  printf("  %-38s %8.2f ms (open, mark defaults, conflicts)\n", "libcups reference", theirs * 1e3);
  printf("  %-38s %8.2f ms\n", "libcups reference, a PPD of a few lines", theirs_minimal * 1e3);

  // Growth is judged by the marginal cost: what one more queue or option
  // adds. A linear start-up adds as much per queue from 1,000 to 10,000 as
  // from 100 to 1,000 (a ratio of 1), a quadratic one about ten times as much.
  const double q100 = Median(sites[0].times), q1000 = Median(sites[1].times),
               q10000 = Median(sites[2].times), o4000 = Median(sites[3].times),
               o40000 = Median(sites[4].times);
  const double per_queue_small = (q1000 - q100) / 900, per_queue_large = (q10000 - q1000) / 9000;
  const double per_option_small = (o4000 - q100) / 4000,
               per_option_large = (o40000 - o4000) / 36000;
  auto growth = [](double small, double large) { return large / std::max(small, 1e-9); };
  const double queues = growth(per_queue_small, per_queue_large);
  const double options = growth(per_option_small, per_option_large);
  const double minimal = Median(sites[5].times);
  const double ours_for_ppd = q100 - minimal, theirs_for_ppd = theirs - theirs_minimal;
  const double against_libcups = ours_for_ppd / std::max(theirs_for_ppd, 1e-9);
  auto verdict = [](bool ok) { return ok ? "ok" : "TOO SLOW"; };
  printf("\nper queue:  %.2f us from 100 to 1,000, %.2f us from 1,000 to 10,000\n",
         per_queue_small * 1e6, per_queue_large * 1e6);
  printf("per option: %.2f us from 0 to 4,000, %.2f us from 4,000 to 40,000\n",
         per_option_small * 1e6, per_option_large * 1e6);
  printf("queue cost growth (large / small):    %.2f (must be < %.1f) %s\n", queues, kGrowthBound,
         verdict(queues < kGrowthBound));
  printf("option cost growth (large / small):   %.2f (must be < %.1f) %s\n", options, kGrowthBound,
         verdict(options < kGrowthBound));
  printf("the large PPD adds %.2f ms to serialprint, %.2f ms to libcups\n", ours_for_ppd * 1e3,
         theirs_for_ppd * 1e3);
  printf("PPD cost, serialprint / libcups:      %.2f (must be <= 1.0) %s\n", against_libcups,
         verdict(against_libcups <= 1.0));
  // The whole run, configuration, printcap and port included, against
  // libcups opening the PPD alone: the start-up's own cost must stay below
  // the PPD engine's head start.
  const double whole = q100 / theirs;
  printf("whole runs, serialprint (100 printers) / libcups: %.2f (must be <= 1.0) %s\n", whole,
         verdict(whole <= 1.0));
  return queues < kGrowthBound && options < kGrowthBound && against_libcups <= 1.0 && whole <= 1.0
             ? 0
             : 1;
}
