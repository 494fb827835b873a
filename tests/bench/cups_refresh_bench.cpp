// Refresh figures of the CUPS driver (scripts/bench-cups): a private cupsd
// holding 100 queues with 1,000 jobs, then 1,000 queues with 10,000 jobs
// (all held, so nothing prints), then a site of 50,000 queues, each with its
// own name, description, location and URI (and, to measure its growth, one
// of 1,000 such queues); per round the driver's queue and job refresh
// against `lpstat -p -o` on the same server. Prints the medians,
// the ratio of ours to lpstat's and how each grows from one site to the
// next; exits 1 when the ratio is above 1.5 at 1,000 queues or above 1.0 at
// 50,000, or the growth is not linear. The large site's queues carry the
// remote bit of printer-type: cupsd's own start-up grows with the square of
// its local queues (minutes for 50,000), not the driver's reading. Run as
// root inside `unshare -m -n --propagation private` with lo up: it mounts
// its own /tmp, an overlay over /etc and its own /dev.
//
//   cups_refresh_bench CUPSD LPSTAT [ROUNDS [LARGE_ROUNDS]]
#include <cups/cups.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo-sandbox.h"
#include "printsys/print_system.h"

extern char** environ;

namespace {

constexpr int kPort = 18631;
constexpr const char* kAddress = "127.0.0.1";

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// This process's own processor time (user and system): the driver's share
// of a refresh, without the server's.
double CpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

pid_t Spawn(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (quiet) {
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
  }
  pid_t child = 0;
  int failed = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) {
    errno = failed;
    demo::Die("spawn " + args[0]);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A private server: every directory its own, the site's printers written
// before it starts, the jobs created held over one connection afterwards.
class Server {
 public:
  Server(const std::string& cupsd, int queues, int jobs, bool remote)
      : dir_("/tmp/cupsd-" + std::to_string(queues) + (remote ? "-remote" : "")) {
    for (const char* sub : {"root", "state", "cache", "spool", "tmp", "log", "bin/backend"})
      demo::MakeDirs(dir_ + "/" + sub);
    demo::WriteFile(dir_ + "/cupsd.conf",
                    "Listen 127.0.0.1:" + std::to_string(kPort) +
                        "\nBrowsing Off\nWebInterface No\nLogLevel warn\n"
                        "MaxJobs 0\nMultipleOperationTimeout 86400\n"
                        "<Policy default>\nJobPrivateAccess all\n"
                        "JobPrivateValues none\n<Limit All>\nOrder deny,allow\n"
                        "</Limit>\n</Policy>\n");
    std::string files;
    for (const char* line :
         {"ServerRoot root", "ServerBin bin", "StateDir state", "CacheDir cache",
          "RequestRoot spool", "TempDir tmp", "ServerKeychain root/ssl", "AccessLog log/access_log",
          "ErrorLog log/error_log", "PageLog log/page_log", "Printcap root/printcap"}) {
      std::string text = line;
      size_t blank = text.find(' ');
      files += text.substr(0, blank + 1) + dir_ + "/" + text.substr(blank + 1) + "\n";
    }
    demo::WriteFile(dir_ + "/cups-files.conf", files);
    // Nothing prints (every job is held), but a queue needs its backend.
    demo::WriteFile(dir_ + "/bin/backend/ipp", "#!/bin/sh\nexit 0\n");
    chmod((dir_ + "/bin/backend/ipp").c_str(), 0755);
    std::string printers;
    for (int i = 0; i < queues; ++i) {
      const std::string n = std::to_string(i);
      if (remote)
        printers += "<Printer q" + n + ">\nInfo Queue " + n + " on floor " +
                    std::to_string(i % 40) + "\nLocation Room " + n + " building " +
                    std::to_string(i / 100) + "\nDeviceURI socket://10." +
                    std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." +
                    std::to_string(i & 255) +
                    ":9100\nType 2\nState Idle\nAccepting Yes\nShared No\n</Printer>\n";
      else
        printers += "<Printer q" + n + ">\nInfo Queue " + n + "\nLocation Room " +
                    std::to_string(i % 50) +
                    "\nDeviceURI ipp://127.0.0.1:1/ipp/print\nState Idle\nAccepting Yes\nShared "
                    "No\n</Printer>\n";
    }
    demo::WriteFile(dir_ + "/root/printers.conf", printers);
    pid_ = Spawn({cupsd, "-f", "-c", dir_ + "/cupsd.conf", "-s", dir_ + "/cups-files.conf"}, false);
    Connect();
    Seed(queues, jobs);
  }
  ~Server() {
    httpClose(http_);
    kill(pid_, SIGTERM);
    Wait(pid_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

 private:
  void Connect() {
    // A large site takes cupsd a while to load.
    for (int tries = 0; tries < 2400 && !http_; ++tries) {
      http_ = httpConnect2(kAddress, kPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                           1000, nullptr);
      if (!http_) usleep(50 * 1000);
    }
    if (!http_) demo::Die("connect to the private cupsd");
  }

  void Seed(int queues, int jobs) {
    for (int i = 0; i < jobs; ++i) {
      ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
      std::string uri =
          "ipp://localhost:" + std::to_string(kPort) + "/printers/q" + std::to_string(i % queues);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   "bench");
      std::string name = "job " + std::to_string(i);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
      ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
      ipp_t* response = cupsDoRequest(http_, request, "/");
      bool ok = response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
      ippDelete(response);
      if (!ok) {
        fprintf(stderr, "Create-Job %d failed: %s\n", i, cupsLastErrorString());
        exit(1);
      }
    }
  }

  std::string dir_;
  pid_t pid_ = 0;
  http_t* http_ = nullptr;
};

struct Figures {
  double ours = 0;
  double ours_cpu = 0;
  double queues = 0;  // the queue refresh alone
  double queues_cpu = 0;  // its share in this process
  double lpstat = 0;
  int queues_seen = 0;
  int jobs_seen = 0;
};

Figures Measure(const std::string& cupsd, const std::string& lpstat, int queues, int jobs,
                bool remote, int rounds) {
  Server server(cupsd, queues, jobs, remote);
  lumivex::PrintSystem* driver = lumivex::SelectPrintSystem(lumivex::kPrintSystemCups);
  if (!driver) demo::Die("select the CUPS driver");
  driver->Init();
  driver->SetOption("address", kAddress);
  driver->SetOption("port", std::to_string(kPort).c_str());
  driver->SetOption("autorestart", "no");
  driver->Open(0);
  std::string server_arg = std::string(kAddress) + ":" + std::to_string(kPort);
  std::vector<double> ours, ours_cpu, queue_refresh, queue_cpu, theirs;
  Figures figures;
  for (int round = 0; round < rounds; ++round) {
    double start = Now();
    double cpu = CpuNow();
    driver->ReadQueues();
    queue_refresh.push_back(Now() - start);
    queue_cpu.push_back(CpuNow() - cpu);
    driver->ReadJobs(nullptr);
    ours.push_back(Now() - start);
    ours_cpu.push_back(CpuNow() - cpu);
    start = Now();
    if (Wait(Spawn({lpstat, "-h", server_arg, "-p", "-o"}, true)) != 0) demo::Die("lpstat");
    theirs.push_back(Now() - start);
  }
  figures.queues_seen = driver->CountQueues(nullptr);
  for (lumivex::Queue* q = driver->FirstQueue(); q; q = driver->NextQueue(q))
    figures.jobs_seen += driver->CountJobs(q);
  lumivex::ReleasePrintSystem();
  figures.ours = Median(ours);
  figures.ours_cpu = Median(ours_cpu);
  figures.queues = Median(queue_refresh);
  figures.queues_cpu = Median(queue_cpu);
  figures.lpstat = Median(theirs);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s CUPSD LPSTAT [ROUNDS [LARGE_ROUNDS]]\n", argv[0]);
    return 2;
  }
  int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 11;
  int large_rounds = argc > 4 ? std::max(1, atoi(argv[4])) : 3;
  demo::EnterSandbox();
  setenv("HOME", "/tmp", 1);
  struct Site {
    int queues, jobs;
    bool remote;
    int rounds;
    Figures figures;
  } sites[] = {{100, 1000, false, rounds, {}},
               {1000, 10000, false, rounds, {}},
               {1000, 0, true, rounds, {}},
               {50000, 0, true, large_rounds, {}}};
  for (Site& site : sites) {
    site.figures =
        Measure(argv[1], argv[2], site.queues, site.jobs, site.remote, site.rounds);
    printf(
        "%5d queues%s, %6d jobs: refresh %8.2f ms (queues %8.2f ms, %.2f ms of it in this "
        "process; %.2f ms in all in this process), lpstat -p -o %8.2f ms, ratio %.2f (read %d "
        "queues, %d jobs)\n",
        site.queues, site.remote ? " (remote)" : "", site.jobs, site.figures.ours * 1e3,
        site.figures.queues * 1e3, site.figures.queues_cpu * 1e3, site.figures.ours_cpu * 1e3,
        site.figures.lpstat * 1e3, site.figures.ours / site.figures.lpstat,
        site.figures.queues_seen, site.figures.jobs_seen);
    fflush(stdout);
  }
  const Figures& small = sites[0].figures;
  const Figures& large = sites[1].figures;
  const Figures& thousand = sites[2].figures;
  const Figures& site = sites[3].figures;
  double ratio = large.ours / large.lpstat;
  double site_ratio = site.ours / site.lpstat;
  // Linear: ten times the queues and jobs cost about ten times as much. The
  // server's share grows as it grows for lpstat; the driver's own must stay
  // linear.
  double growth = large.ours / small.ours;
  double cpu_growth = large.ours_cpu / small.ours_cpu;
  double lpstat_growth = large.lpstat / small.lpstat;
  // Fifty times the queues of one kind: the driver's own share of the queue
  // refresh about fifty times as large; the whole refresh grows as the
  // server's answering does, which lpstat pays too.
  double queue_growth = site.queues / thousand.queues;
  double queue_cpu_growth = site.queues_cpu / thousand.queues_cpu;
  double site_lpstat_growth = site.lpstat / thousand.lpstat;
  printf(
      "growth from 100/1,000 to 1,000/10,000: refresh x%.1f, in this process x%.1f, lpstat x%.1f "
      "(linear: x10)\ngrowth from 1,000 to 50,000 queues: queue refresh x%.1f, in this process "
      "x%.1f, lpstat x%.1f (linear: x50)\n",
      growth, cpu_growth, lpstat_growth, queue_growth, queue_cpu_growth, site_lpstat_growth);
  bool complete = large.queues_seen == sites[1].queues && large.jobs_seen == sites[1].jobs &&
                  site.queues_seen == sites[3].queues;
  bool ok = complete && ratio <= 1.5 && site_ratio <= 1.0 && cpu_growth <= 15 &&
            growth <= 1.5 * lpstat_growth && queue_cpu_growth <= 75 &&
            queue_growth <= 1.5 * site_lpstat_growth;
  printf(
      "%s: ratio %.2f at 1,000 queues (at most 1.5), %.2f at 50,000 (at most 1.0); growth in "
      "this process x%.1f (at most x15) and x%.1f (at most x75); growth x%.1f and x%.1f (at most "
      "1.5 times lpstat's)%s\n",
      ok ? "PASS" : "FAIL", ratio, site_ratio, cpu_growth, queue_cpu_growth, growth, queue_growth,
      complete ? "" : ", not every queue and job was read");
  return ok ? 0 : 1;
}
