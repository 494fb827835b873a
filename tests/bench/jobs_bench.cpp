// Figures of the job pipeline, measured in one run (scripts/bench-jobs):
//  1. a job of MB megabytes through a chain of three pass-through filters to
//     the final program, against the shell pipeline `cat | cat | cat` (and
//     the same four processes by the shell) on the same data;
//  2. typing 1,000 real files (PostScript, PDF, PNG and JPEG made by
//     Ghostscript, text, and gzip variants) with Debian's rule set, against
//     `file --mime-type` on the same files;
//  3. the peak memory of the job input's typing branch for a compressed job
//     of 10 MB and of 100 MB.
// Every timed figure is the best of ROUNDS. Run as root inside `unshare -m
// --propagation private`: it mounts its own /tmp, an overlay over /etc and
// its own /dev.
//
//   jobs_bench [MB (100)] [ROUNDS (3)]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "best_time.h"
#include "demo-sandbox.h"
#include "jobs/filter_chain.h"
#include "jobs/job_typing.h"
#include "jobs/mime.h"
#include "runtime/handles.h"
#include "runtime/settings.h"

using namespace lumivex;

namespace {

constexpr const char* kDebianTypes = "/usr/share/cups/mime/mime.types";

using bench::Seconds;

void Shell(const std::string& command) {
  if (system(command.c_str()) != 0) demo::Die("command failed: " + command);
}

void MakeData(const std::string& path, long megabytes) {
  const std::string bytes = std::to_string(megabytes << 20);
  Shell("head -c " + bytes + " /dev/urandom | base64 | head -c " + bytes + " > " + path);
}

void Chain(long megabytes, int rounds) {
  const std::string data = "/tmp/bench/chain-data";
  MakeData(data, megabytes);
  struct stat st;
  stat(data.c_str(), &st);
  const double mb = static_cast<double>(st.st_size) / (1 << 20);
  const std::string pass = "/tmp/bench/pass";
  demo::WriteFile(pass, "#!/bin/sh\nexec cat\n");
  chmod(pass.c_str(), 0755);
  double ours = Seconds(
      [&] {
        StdioFile in(fopen(data.c_str(), "r"));
        StdioFile out(fopen("/dev/null", "w"));
        if (RunFilters({pass, pass, pass, "cat"}, {}, {}, std::move(in), std::move(out)) != 1)
          demo::Die("chain failed");
      },
      rounds);
  double three = Seconds([&] { Shell("cat " + data + " | cat | cat > /dev/null"); }, rounds);
  double four = Seconds([&] { Shell("cat " + data + " | cat | cat | cat > /dev/null"); }, rounds);
  printf("chain: %.0f MB through 3 pass-through filters and the final program: %.0f MB/s\n", mb,
         mb / ours);
  printf("chain: shell `cat | cat | cat`: %.0f MB/s; ratio %.2f (at least 0.80 asked)\n",
         mb / three, three / ours);
  printf("chain: shell `cat | cat | cat | cat` (the same four processes): %.0f MB/s; ratio %.2f\n",
         mb / four, four / ours);
}

void Typing(int rounds) {
  const std::string dir = "/tmp/bench/files";
  demo::MakeDirs(dir + "/x");
  const std::string page =
      "/Helvetica findfont 24 scalefont setfont 72 72 moveto (Lumivex) show showpage";
  struct {
    const char* device;
    const char* name;
  } made[] = {{"ps2write", "page.ps"},
              {"pdfwrite", "page.pdf"},
              {"png16m", "page.png"},
              {"jpeg", "page.jpg"}};
  std::vector<std::string> bases;
  for (const auto& m : made) {
    const std::string out = "/tmp/bench/" + std::string(m.name);
    Shell(std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -r30 -sDEVICE=") + m.device +
          " -sOutputFile=" + out + " -c '" + page + "'");
    bases.push_back(out);
  }
  demo::WriteFile("/tmp/bench/notes.txt", "Dear printer,\nplease print these notes.\n");
  bases.push_back("/tmp/bench/notes.txt");
  demo::WriteFile("/tmp/bench/run.sh", "#!/bin/sh\necho hello\n");
  bases.push_back("/tmp/bench/run.sh");
  for (size_t i = 0, n = bases.size(); i < n; ++i) {
    Shell("gzip -c " + bases[i] + " > " + bases[i] + ".gz");
    bases.push_back(bases[i] + ".gz");
  }
  std::vector<std::string> files;
  std::string list;
  for (int i = 0; i < 1000; ++i) {
    const std::string& base = bases[static_cast<size_t>(i) % bases.size()];
    std::string path = dir + "/f" + std::to_string(i);
    Shell("cp " + base + " " + path);
    files.push_back(path);
    list += " " + path;
  }
  int typed = 0;
  double ours = Seconds(
      [&] {
        MimeDatabase db;
        MimeLoadTypesFile(&db, kDebianTypes);
        typed = 0;
        for (const std::string& file : files) {
          if (MimeTypeOfFile(&db, file.c_str(), nullptr, nullptr)) ++typed;
        }
      },
      rounds);
  double file = Seconds([&] { Shell("file --mime-type --" + list + " > /dev/null"); }, rounds);
  printf("typing: 1000 real files (%d typed) with Debian's rule set: %.1f ms\n", typed,
         ours * 1000);
  printf("typing: `file --mime-type` on them: %.1f ms; ours / file %.2f (at most 1.50 asked)\n",
         file * 1000, ours / file);
}

// The typing branch on a compressed text job of the given size, in a child
// of its own: its peak memory, and that of its children.
void Memory(long megabytes) {
  const std::string text = "/tmp/bench/memory.txt";
  MakeData(text, megabytes);
  Shell("gzip -1 -f " + text);
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    const std::string install = "/tmp/bench/install";
    demo::MakeDirs(install + "/filters/x");
    demo::WriteFile(install + "/text.types", "text/plain txt printable(0,1024)\n");
    demo::WriteFile(install + "/filters/texttops", "#!/bin/sh\nexec cat\n");
    chmod((install + "/filters/texttops").c_str(), 0755);
    if (LoadSettings(install.c_str(), kSettingsSystemOnly) != 1) _exit(2);
    cups_file_t* job = cupsFileOpen((text + ".gz").c_str(), "r");
    CupsFile out(TypeAndConvertJob(nullptr, job, "memory.txt.gz"));
    if (!out) _exit(3);
    char buffer[65536];
    long long total = 0;
    ssize_t got;
    while ((got = cupsFileRead(out.get(), buffer, sizeof(buffer))) > 0) total += got;
    out.reset();
    while (wait(nullptr) > 0) {
    }
    struct rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    printf("memory: %ld MB job (%lld bytes converted): children's peak %ld KB, ", megabytes, total,
           children.ru_maxrss);
    fflush(stdout);
    _exit(0);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) demo::Die("memory run failed");
  printf("the typing process's peak %ld KB\n", usage.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? atol(argv[1]) : 100;
  const int rounds = argc > 2 ? atoi(argv[2]) : 3;
  demo::EnterSandbox();
  demo::MakeDirs("/tmp/bench/x");
  Chain(megabytes, rounds);
  Typing(rounds);
  Memory(10);
  Memory(100);
  return 0;
}
