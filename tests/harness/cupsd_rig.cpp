#include "harness/cupsd_rig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kCupsExec = "/usr/lib/cups/daemon/cups-exec";
constexpr int kStartTries = 5;
constexpr int kListenTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 10000;
constexpr int kJobsTimeoutMs = 30000;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A port nobody listens on right now (the kernel's pick for an ephemeral bind).
int PickFreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool ConnectsLocal(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// The inode of the socket listening on 127.0.0.1:port ("" when none).
std::string ListenerInode(int port) {
  char local[32];
  snprintf(local, sizeof(local), "0100007F:%04X", port);
  std::istringstream table(FileExists("/proc/net/tcp") ? ReadFile("/proc/net/tcp") : "");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (address == local && state == "0A") return inode;
  }
  return "";
}

void MakeDir(const std::string& path, mode_t mode = 0755) {
  mkdir(path.c_str(), mode);
  chmod(path.c_str(), mode);
}

// cupsd runs backends through ServerBin/daemon/cups-exec; a backend that is
// not world-executable runs as root, so it may write into the test directory.
std::string CaptureBackend(const std::string& dir) {
  return "#!/bin/sh\n"
         "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
         "printf 'job=%s user=%s title=%s copies=%s options=%s uri=%s\\n' "
         "\"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$DEVICE_URI\" >> '" +
         dir + "/capture.log'\n" + "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi >> '" + dir +
         "/captured' || exit 1\n"
         "exit 0\n";
}

int CountLines(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) ++count;
  return count;
}

}  // namespace

CupsdRig::CupsdRig(CupsdOptions options) : options_(std::move(options)) {
  if (!SandboxActive()) return;
  owner_ = getpid();
  dir_ = ScratchDir("cupsd");
  for (const char* sub : {"/root", "/root/ppd", "/bin", "/bin/backend", "/bin/filter",
                          "/bin/daemon", "/bin/cgi-bin", "/bin/monitor", "/bin/notifier",
                          "/bin/driver", "/state", "/cache", "/spool", "/ssl", "/log"})
    MakeDir(dir_ + sub);
  MakeDir(temp_dir(), 01777);
  symlink(kCupsExec, (server_bin() + "/daemon/cups-exec").c_str());
  WriteFile(server_bin() + "/backend/capture", CaptureBackend(dir_), 0700);
  WriteFile(restart_script(),
            "#!/bin/sh\n"
            "echo \"$* LC_ALL=${LC_ALL-}\" >> '" +
                restart_log() +
                "'\n"
                // As a real restart program: back only once the server runs again.
                "log='" +
                error_log() +
                "'\n"
                "before=$(grep -c server-restarted \"$log\" 2>/dev/null || true)\n"
                "kill -HUP \"$(cat '" +
                state_dir() +
                "/cupsd.pid')\"\n"
                "i=0\nwhile [ $i -lt 300 ]; do\n"
                "  now=$(grep -c server-restarted \"$log\" 2>/dev/null || true)\n"
                "  [ \"${now:-0}\" -gt \"${before:-0}\" ] && lpstat -h '" +
                socket_path() +
                "' -r 2>/dev/null | grep -q 'is running' && break\n"
                "  sleep 0.05; i=$((i+1))\ndone\n",
            0755);
  StartOnFreePort();
}

CupsdRig::~CupsdRig() {
  if (getpid() == owner_) Stop();
}

std::string CupsdRig::host() const { return "127.0.0.1:" + std::to_string(port_); }

bool CupsdRig::running() const {
  if (pid_ <= 0) return false;
  int status;
  return waitpid(pid_, &status, WNOHANG) == 0;
}

void CupsdRig::WriteConfiguration() const {
  std::ostringstream conf;
  conf << "Listen 127.0.0.1:" << port_ << "\n";
  for (const std::string& address : options_.extra_listen)
    conf << "Listen " << address << ":" << port_ << "\n";
  conf << "Listen " << socket_path() << "\n"
       << "Browsing Off\n"
          "WebInterface No\n"
       << (options_.quiet ? "LogLevel warn\nAccessLogLevel config\n"
                          : "LogLevel debug\nAccessLogLevel all\n")
       <<
          "DefaultAuthType Basic\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Location /admin>\n";
  if (options_.admin_auth) conf << "  AuthType Default\n  Require user @SYSTEM\n";
  conf << "  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n"
          "  JobPrivateAccess all\n  JobPrivateValues none\n"
          "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
          "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
          "</Policy>\n"
       << options_.extra_conf << "\n";
  WriteFile(dir_ + "/cupsd.conf", conf.str());

  if (!options_.printers_conf.empty())
    WriteFile(server_root() + "/printers.conf", options_.printers_conf, 0600);
  WriteFile(dir_ + "/cups-files.conf",
            "ServerRoot " + server_root() + "\n" + "ServerBin " + server_bin() + "\n" +
                "StateDir " + state_dir() + "\n" + "CacheDir " + cache_dir() + "\n" +
                "RequestRoot " + request_root() + "\n" + "TempDir " + temp_dir() + "\n" +
                "ServerKeychain " + keychain_dir() + "\n" + "AccessLog " + access_log() + "\n" +
                "ErrorLog " + error_log() + "\n" + "PageLog " + log_dir() + "/page_log\n" +
                "Printcap " + printcap() + "\n" + "SystemGroup root lpadmin\n" + "PeerCred on\n");
}

bool CupsdRig::StartOnFreePort() {
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    port_ = attempt == 0 && options_.first_port ? options_.first_port : PickFreePort();
    if (port_ == 0) continue;
    WriteConfiguration();
    std::string conf = dir_ + "/cupsd.conf";
    std::string files = dir_ + "/cups-files.conf";
    std::string output = dir_ + "/cupsd.out";
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      int null_fd = open("/dev/null", O_RDONLY);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      if (null_fd >= 0) dup2(null_fd, 0);
      setsid();
      // A test killed on its time-out must not leave its server behind.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (WaitListening(options_.listen_timeout_ms > 0 ? options_.listen_timeout_ms
                                                     : kListenTimeoutMs))
      return true;
    Stop();
  }
  port_ = 0;
  return false;
}

bool CupsdRig::WaitListening(int timeout_ms) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    if (!running()) return false;
    // The server opens its TCP listener before its local socket. A port
    // another server took meanwhile (a rig started at the same time picked
    // it too) leaves ours running without it, so the listener must be ours.
    if (ConnectsLocal(socket_path())) return OwnsTcpListener();
    Sleep(20);
  }
  return false;
}

bool CupsdRig::OwnsTcpListener() const {
  std::string inode = ListenerInode(port_);
  if (inode.empty()) return false;
  std::error_code error;
  std::string fd_dir = "/proc/" + std::to_string(pid_) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fd_dir, error)) {
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == "socket:[" + inode + "]") return true;
  }
  return false;
}

void CupsdRig::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  auto deadline = Clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
  int status;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || done < 0) break;
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    Sleep(10);
  }
  pid_ = -1;
}

bool CupsdRig::Restart() {
  if (!running()) return false;
  int before = RestartCount();
  if (kill(pid_, SIGHUP) != 0) return false;
  return WaitRestarts(before + 1);
}

int CupsdRig::RestartCount() const {
  return CountLines(FileExists(error_log()) ? ReadFile(error_log()) : "", "server-restarted");
}

bool CupsdRig::WaitRestarts(int count) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(kListenTimeoutMs);
  while (Clock::now() < deadline) {
    if (!running()) return false;
    // The local certificate comes back with the first request after a restart.
    if (RestartCount() >= count && Tool({"lpstat", "-r"}, {}, false).exit_code == 0 &&
        FileExists(certificate()))
      return true;
    Sleep(20);
  }
  return false;
}

std::string CupsdRig::AccessLog() const {
  return FileExists(access_log()) ? ReadFile(access_log()) : "";
}

std::string CupsdRig::Captured() const {
  return FileExists(capture_file()) ? ReadFile(capture_file()) : "";
}

int CupsdRig::AccessLogCount(const std::string& text) const {
  return CountLines(AccessLog(), text);
}

int CupsdRig::AwaitAccessLogCount(const std::string& text, int count) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(kListenTimeoutMs);
  int seen = AccessLogCount(text);
  while (seen < count && Clock::now() < deadline) {
    Sleep(10);
    seen = AccessLogCount(text);
  }
  return seen;
}

RunResult CupsdRig::Tool(std::vector<std::string> argv, std::vector<std::string> env,
                         bool with_certificate) const {
  argv.insert(argv.begin() + 1, {"-h", host()});
  env.push_back("HOME=" + dir_);
  env.push_back("CUPS_SERVERROOT=" + server_root());
  if (with_certificate) env.push_back("CUPS_STATEDIR=" + state_dir());
  RunOptions run{.argv = std::move(argv), .env = std::move(env), .stdin_is_null = true};
  run.unset = {"CUPS_SERVER", "CUPS_USER", "IPP_PORT"};
  if (!with_certificate) run.unset.push_back("CUPS_STATEDIR");
  return Run(run);
}

namespace {

bool Succeeded(const RunResult& result, const std::string& what) {
  if (result.exit_code == 0) return true;
  ADD_FAILURE() << what << " failed (" << result.exit_code << "): " << result.out << result.err;
  return false;
}

}  // namespace

bool CupsdRig::AddQueue(const std::string& name, const std::vector<std::string>& extra) const {
  std::vector<std::string> argv = {"lpadmin", "-p", name, "-E", "-v", "capture:/" + name};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return Succeeded(Tool(argv), "lpadmin -p " + name);
}

bool CupsdRig::AddClass(const std::string& name, const std::vector<std::string>& members) const {
  for (const std::string& member : members)
    if (!Succeeded(Tool({"lpadmin", "-p", member, "-c", name}), "lpadmin -c " + name)) return false;
  return Succeeded(Tool({"cupsenable", name}), "cupsenable " + name) &&
         Succeeded(Tool({"cupsaccept", name}), "cupsaccept " + name);
}

int CupsdRig::SubmitJob(const std::string& queue, const std::string& data,
                        const std::vector<std::string>& extra) const {
  std::string file = ScratchDir("cupsjob") + "/data";
  WriteFile(file, data);
  std::vector<std::string> argv = {"lp", "-d", queue};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(file);
  RunResult result = Tool(argv);
  if (!Succeeded(result, "lp -d " + queue)) return 0;
  // "request id is QUEUE-ID (1 file(s))"
  size_t dash = result.out.find(queue + "-");
  if (dash == std::string::npos) return 0;
  return atoi(result.out.c_str() + dash + queue.size() + 1);
}

bool CupsdRig::WaitJobsDone() const {
  auto deadline = Clock::now() + std::chrono::milliseconds(kJobsTimeoutMs);
  while (Clock::now() < deadline) {
    RunResult result = Tool({"lpstat", "-W", "not-completed", "-o"});
    if (result.exit_code == 0 && result.out.empty()) return true;
    Sleep(50);
  }
  return false;
}

bool EnterPrivateNetwork(const std::string& address) {
  if (unshare(CLONE_NEWNET) != 0) {
    ADD_FAILURE() << "unshare(CLONE_NEWNET): " << strerror(errno);
    return false;
  }
  for (std::vector<std::string> argv : std::vector<std::vector<std::string>>{
           {"ip", "link", "set", "lo", "up"},
           // Client and server share this namespace, so the kernel routes
           // between them over lo whatever device holds the address: lo
           // carries it, and only 127/8 counts as the loopback to cupsd.
           {"ip", "addr", "add", address + "/32", "dev", "lo"}}) {
    RunResult result = Run({.argv = argv});
    if (result.exit_code != 0) {
      ADD_FAILURE() << argv[1] << " " << argv[2] << " failed: " << result.err;
      return false;
    }
  }
  return true;
}

}  // namespace harness
