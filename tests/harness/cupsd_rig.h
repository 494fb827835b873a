// A private CUPS server for tests: Debian's cupsd run in the foreground on a
// free 127.0.0.1 port (and a local socket), with every directory it writes
// under a test directory of its own, so the machine's /etc/cups, /run/cups and
// /var/spool/cups are never touched. Its ServerBin holds a "capture" backend
// that appends each job's bytes to a file the test reads back. The client
// tools (lp, lpadmin, lpstat, lpoptions...) are pointed at it with
// "-h 127.0.0.1:PORT", never at a system server.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"

namespace harness {

struct CupsdOptions {
  // /admin needs an authenticated member of SystemGroup ("root lpadmin");
  // otherwise nothing needs authentication.
  bool admin_auth = false;
  // Appended to cupsd.conf (e.g. "MaxJobs 0").
  std::string extra_conf;
  // The port tried first instead of a free one (the rig's own tests).
  int first_port = 0;
  // Further addresses to listen on, with the same port (one of a private
  // network made by EnterPrivateNetwork).
  std::vector<std::string> extra_listen;
  // The server's printers.conf, written before it starts: a large site
  // seeded at once, where lpadmin would take a request per queue.
  std::string printers_conf;
  // LogLevel warn and no access log: a large site's start-up logs a few
  // lines per queue otherwise.
  bool quiet = false;
  // How long the server may take to start listening.
  int listen_timeout_ms = 0;
};

// Moves the calling test process into a network namespace of its own, with
// lo up and holding address too: a server listening there sees its clients
// at that address, not on the loopback (127/8), and nothing leaves the
// namespace. False, with a test failure, when it cannot.
bool EnterPrivateNetwork(const std::string& address);

class CupsdRig {
 public:
  // Starts the server and waits until it listens; check running().
  explicit CupsdRig(CupsdOptions options = {});
  ~CupsdRig();
  CupsdRig(const CupsdRig&) = delete;
  CupsdRig& operator=(const CupsdRig&) = delete;

  bool running() const;
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  // "127.0.0.1:PORT", for "-h", CUPS_SERVER or httpConnect2.
  std::string host() const;
  // The test directory holding everything below.
  const std::string& dir() const { return dir_; }
  std::string server_root() const { return dir_ + "/root"; }
  std::string server_bin() const { return dir_ + "/bin"; }
  std::string state_dir() const { return dir_ + "/state"; }
  std::string cache_dir() const { return dir_ + "/cache"; }
  std::string request_root() const { return dir_ + "/spool"; }
  std::string temp_dir() const { return dir_ + "/spool/tmp"; }
  std::string keychain_dir() const { return dir_ + "/ssl"; }
  std::string log_dir() const { return dir_ + "/log"; }
  std::string access_log() const { return dir_ + "/log/access_log"; }
  std::string error_log() const { return dir_ + "/log/error_log"; }
  std::string printcap() const { return dir_ + "/printcap"; }
  // The local (domain) socket the server also listens on; PeerCred works there.
  std::string socket_path() const { return dir_ + "/sock"; }
  // The certificate directory (the CUPS driver's `certs` setting for tests
  // that authenticate as root) and its root certificate for
  // "Authorization: Local ...", rewritten at each restart.
  std::string certs_dir() const { return dir_ + "/state/certs"; }
  std::string certificate() const { return dir_ + "/state/certs/0"; }
  // Every job's bytes, appended in the order the jobs ran.
  std::string capture_file() const { return dir_ + "/captured"; }
  // One line per job: "job=ID user=U title=T copies=N options=O uri=URI".
  std::string capture_log() const { return dir_ + "/capture.log"; }

  std::string AccessLog() const;
  std::string Captured() const;
  // The number of access_log lines containing text.
  int AccessLogCount(const std::string& text) const;
  // The same once it reaches at least `count` (bounded wait): the server
  // writes a request's line around the time it answers, not before.
  int AwaitAccessLogCount(const std::string& text, int count) const;

  // Runs a CUPS client tool (argv[0] a name such as "lpstat") pointed at this
  // server: "-h host" right after argv[0], HOME in the test directory (for
  // lpoptions) and CUPS_STATEDIR at the server's, so root's tools
  // authenticate with the local certificate unless with_certificate is false.
  RunResult Tool(std::vector<std::string> argv, std::vector<std::string> env = {},
                 bool with_certificate = true) const;

  // Seeding through the real tools; each returns false (and records a test
  // failure with the tool's output) when the tool failed.
  // A raw queue printing to the capture backend ("capture:/NAME").
  bool AddQueue(const std::string& name, const std::vector<std::string>& extra = {}) const;
  // Adds each member to class name (lpadmin -p MEMBER -c NAME).
  bool AddClass(const std::string& name, const std::vector<std::string>& members) const;
  // Submits data to queue with lp; returns the job id (0 on failure).
  int SubmitJob(const std::string& queue, const std::string& data,
                const std::vector<std::string>& extra = {}) const;
  // Waits (bounded) until no job is left pending or processing.
  bool WaitJobsDone() const;

  // Restarts the server as a restart program would (SIGHUP) and waits until
  // it answers again with a new local certificate.
  bool Restart();
  // How often the server has restarted since it started (error_log).
  int RestartCount() const;
  // Waits (bounded) until RestartCount() reaches count and the server
  // answers with its local certificate in place.
  bool WaitRestarts(int count) const;
  // A stand-in restart program: appends "ARGS LC_ALL=VALUE" as one line to
  // restart_log(), then restarts this server; exits 0.
  std::string restart_script() const { return dir_ + "/restart-cups"; }
  std::string restart_log() const { return dir_ + "/restart.log"; }

  // Ends the server (SIGTERM, then SIGKILL) and waits for it.
  void Stop();

 private:
  bool StartOnFreePort();
  bool WaitListening(int timeout_ms) const;
  bool OwnsTcpListener() const;
  void WriteConfiguration() const;

  CupsdOptions options_;
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  pid_t owner_ = -1;
};

}  // namespace harness

// Skips the current test without the root sandbox; as root a server that
// does not start fails it.
#define REQUIRE_CUPSD(rig)                                                                    \
  do {                                                                                        \
    if (!::harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";                \
    ASSERT_TRUE((rig).running()) << "private cupsd did not start; see " << (rig).error_log(); \
  } while (0)
