#include "harness/lpd_rig.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "harness/sandbox.h"

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

bool Fail(const std::string& what) {
  fprintf(stderr, "lpd world: %s: %s\n", what.c_str(), strerror(errno));
  return false;
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDir(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return Fail("mkdir " + path);
  chmod(path.c_str(), mode);
  return true;
}

bool Own(const std::string& path, const char* user, const char* group) {
  struct passwd* pw = getpwnam(user);
  struct group* gr = getgrnam(group);
  if (!pw || !gr) return Fail(std::string("no user ") + user);
  if (chown(path.c_str(), pw->pw_uid, gr->gr_gid) != 0) return Fail("chown " + path);
  return true;
}

bool Put(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) return Fail("write " + path);
  return true;
}

std::string NodeName() {
  struct utsname u {};
  uname(&u);
  return u.nodename;
}

bool BringUpLoopback() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail("socket");
  struct ifreq req {};
  strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags |= IFF_UP | IFF_RUNNING;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  close(fd);
  return ok || Fail("lo up");
}

// A /dev of the world's own: the sandbox's devices bound in, room for lpd's
// /dev/printer.
bool PrivateDev(const std::string& world) {
  std::string dev = world + "/dev";
  if (!MakeDir(dev, 0755)) return false;
  if (mount("tmpfs", dev.c_str(), "tmpfs", MS_NOSUID, "mode=0755") != 0) return Fail("tmpfs dev");
  for (const char* name : {"null", "zero", "full", "random", "urandom", "tty", "log"}) {
    std::string source = std::string("/dev/") + name;
    if (access(source.c_str(), F_OK) != 0) continue;
    std::string target = dev + "/" + name;
    int fd = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return Fail("create " + target);
    close(fd);
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return Fail("bind " + source);
  }
  if (IsDir("/dev/pts")) {
    MakeDir(dev + "/pts", 0755);
    if (mount("/dev/pts", (dev + "/pts").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      return Fail("bind /dev/pts");
    if (symlink("pts/ptmx", (dev + "/ptmx").c_str()) != 0) return Fail("ptmx");
  }
  const char* links[][2] = {{"fd", "/proc/self/fd"},
                            {"stdin", "/proc/self/fd/0"},
                            {"stdout", "/proc/self/fd/1"},
                            {"stderr", "/proc/self/fd/2"}};
  for (const auto& link : links)
    if (symlink(link[1], (dev + "/" + link[0]).c_str()) != 0) return Fail("dev link");
  if (mount(dev.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0) return Fail("bind /dev");
  return true;
}

bool SetUpWorld(LpdKind kind, const LpdWorldOptions& options) {
  std::string peer = LpdPeerDir(kind);
  if (peer.empty()) return Fail("no peer");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Fail("private /");
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    return Fail("proc");
  std::string world = ScratchDir("lpd-world");
  for (const char* d : {"/etc-upper", "/etc-work"})
    if (!MakeDir(world + d, 0755)) return false;
  std::string usr = "lowerdir=" + peer + "/usr:/usr";
  if (mount("overlay", "/usr", "overlay", MS_RDONLY, usr.c_str()) != 0) return Fail("overlay /usr");
  std::string etc = "lowerdir=" + peer + "/etc:/etc,upperdir=" + world +
                    "/etc-upper,workdir=" + world + "/etc-work";
  if (mount("overlay", "/etc", "overlay", 0, etc.c_str()) != 0) return Fail("overlay /etc");
  for (const char* d : {"/var/spool", "/run"})
    if (mount("tmpfs", d, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
      return Fail(std::string("tmpfs ") + d);
  struct stat st {};
  if (lstat("/var/run", &st) == 0 && S_ISDIR(st.st_mode) &&
      mount("tmpfs", "/var/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
    return Fail("tmpfs /var/run");
  if (!PrivateDev(world) || !BringUpLoopback()) return false;

  if (!Put("/etc/hosts", "127.0.0.1\tlocalhost " + NodeName() + "\n::1\tlocalhost ip6-localhost\n"))
    return false;
  if (!Put("/etc/printcap", options.printcap)) return false;
  if (!MakeDir("/run/lock", 01777)) return false;
  if (!MakeDir("/var/spool/lpd", 0755)) return false;
  if (kind == LpdKind::kLprng) {
    // Debian's init script starts nothing without this.
    if (!Put("/etc/default/lprng", "START_LPD=yes\n")) return false;
    if (!MakeDir("/run/lprng", 0755) || !Own("/run/lprng", "daemon", "lp")) return false;
    if (!Own("/var/spool/lpd", "daemon", "lp")) return false;
  } else {
    if (!Own("/var/spool/lpd", "lp", "lp")) return false;
  }
  for (const std::string& q : options.queues) {
    std::string dir = "/var/spool/lpd/" + q;
    if (!MakeDir(dir, 0775)) return false;
    if (!Own(dir, kind == LpdKind::kLprng ? "daemon" : "lp", "lp")) return false;
  }
  return chdir("/") == 0 || Fail("chdir");
}

std::vector<int> ProcessesNamed(const char* name, bool with_zombies = false) {
  std::vector<int> pids;
  DIR* dir = opendir("/proc");
  if (!dir) return pids;
  while (struct dirent* e = readdir(dir)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    if (!end || *end || pid <= 0) continue;
    std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
    std::string text;
    std::getline(comm, text);
    // Zombies stay in the table until reaped; they are not running.
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    bool zombie = close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    if (text == name && (with_zombies || !zombie)) pids.push_back(static_cast<int>(pid));
  }
  closedir(dir);
  return pids;
}

// Starts a daemon with its standard streams on /dev/null and waits for the
// starting process (which forks the daemon and exits).
bool StartDaemon(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid < 0) return Fail("fork");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

template <typename Pred>
bool WaitUntil(Pred pred, int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

}  // namespace

const char* LpdKindName(LpdKind kind) { return kind == LpdKind::kLprng ? "LPRng" : "BSD lpr"; }

std::string LpdPeersBase() {
  const char* env = getenv("LUMIVEX_LPD_PEERS");
  return env && *env ? env : SourcePath("build-peers");
}

std::string LpdPeerDir(LpdKind kind) {
  std::string dir = LpdPeersBase() + (kind == LpdKind::kLprng ? "/lprng" : "/lpr");
  if (access((dir + "/usr/sbin/lpd").c_str(), X_OK) != 0) return "";
  return dir;
}

int LpdPid() {
  std::vector<int> pids = ProcessesNamed("lpd");
  return pids.empty() ? 0 : pids.front();
}

std::vector<int> LpdPids() { return ProcessesNamed("lpd"); }

bool StartLpd(LpdKind kind) {
  if (kind == LpdKind::kBsd) {
    unlink("/dev/printer");
    if (!StartDaemon({"/usr/sbin/lpd", "-s"})) return false;
    return WaitUntil([] { return access("/dev/printer", F_OK) == 0 && LpdPid() != 0; }, 15000);
  }
  RunResult check = LpdTool({"/usr/sbin/checkpc", "-f"});
  (void)check;
  if (!StartDaemon({"/usr/sbin/lpd"})) return false;
  return WaitUntil(
      [] {
        // Asks lpd itself, whatever remote queues the printcap holds.
        RunResult r = LpdTool({"/usr/sbin/lpc", "lpd"}, 3000);
        return LpdPid() != 0 && r.exit_code == 0 && r.out.find("server pid") != std::string::npos;
      },
      15000);
}

void StopLpd() {
  for (int pid : ProcessesNamed("lpd")) kill(pid, SIGTERM);
  if (!WaitUntil([] { return ProcessesNamed("lpd").empty(); }, 3000))
    for (int pid : ProcessesNamed("lpd")) kill(pid, SIGKILL);
  // Until reaped they still count for anyone looking for a running lpd.
  WaitUntil([] { return ProcessesNamed("lpd", true).empty(); }, 3000);
}

RunResult LpdTool(const std::vector<std::string>& argv, int timeout_ms) {
  RunOptions options;
  options.argv = argv;
  options.stdin_is_null = true;
  options.timeout_ms = timeout_ms;
  options.unset = {"PRINTER", "LPDEST"};
  return Run(options);
}

std::string LpdQueueArg(LpdKind kind, const std::string& queue) {
  return kind == LpdKind::kLprng ? "-P" + queue + "@" + NodeName() : "-P" + queue;
}

bool LpdSubmit(LpdKind kind, const std::string& queue, const std::string& data,
               const std::vector<std::string>& extra) {
  RunOptions options;
  options.argv = {"/usr/bin/lpr", LpdQueueArg(kind, queue)};
  options.argv.insert(options.argv.end(), extra.begin(), extra.end());
  options.stdin_data = data;
  options.timeout_ms = 15000;
  options.unset = {"PRINTER", "LPDEST"};
  RunResult r = Run(options);
  if (r.exit_code != 0) fprintf(stderr, "lpr failed: %s%s\n", r.out.c_str(), r.err.c_str());
  return r.exit_code == 0;
}

int RunInLpdWorld(LpdKind kind, const LpdWorldOptions& options, const std::function<int()>& body) {
  fflush(stdout);
  fflush(stderr);
  pid_t outer = fork();
  if (outer < 0) return 2;
  if (outer == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (unshare(CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET) != 0) {
      Fail("unshare");
      _exit(2);
    }
    pid_t init = fork();
    if (init < 0) _exit(2);
    if (init == 0) {
      // Process 1 of the world: sets it up, runs the body in a child and
      // reaps whatever is orphaned meanwhile. Its exit ends every process
      // of the world.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (!SetUpWorld(kind, options)) _exit(2);
      fflush(stdout);
      fflush(stderr);
      pid_t worker = fork();
      if (worker < 0) _exit(2);
      if (worker == 0) {
        int rc = 0;
        if (options.start_lpd && !StartLpd(kind)) {
          ADD_FAILURE() << LpdKindName(kind) << " lpd did not start";
          rc = 1;
        } else {
          rc = body();
        }
        fflush(stdout);
        fflush(stderr);
        _exit(rc != 0 || ::testing::Test::HasFailure() ? 1 : 0);
      }
      for (;;) {
        int status = 0;
        pid_t done = waitpid(-1, &status, 0);
        if (done == worker) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        if (done < 0 && errno != EINTR) _exit(2);
      }
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
    int status = 0;
    for (;;) {
      pid_t done = waitpid(init, &status, WNOHANG);
      if (done == init) break;
      if (done < 0 && errno != EINTR) _exit(2);
      if (Clock::now() > deadline) {
        fprintf(stderr, "lpd world: timed out after %d ms\n", options.timeout_ms);
        kill(init, SIGKILL);
        waitpid(init, &status, 0);
        _exit(124);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
  int status = 0;
  while (waitpid(outer, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace harness
