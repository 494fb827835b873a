// A private LPD print system for tests: Debian's LPRng or BSD lpr, unpacked
// by scripts/fetch-lpd-peers, run inside namespaces of its own (mount, PID
// and network with lo up). The peer's usr and etc are overlaid on /usr and
// /etc, /var/spool, /run and /dev are fresh, so its lpd is the only one in
// the process table and nothing of the machine is touched. The code under
// test runs in the same world, in a child of the test process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "harness/run.h"

namespace harness {

enum class LpdKind { kLprng, kBsd };

const char* LpdKindName(LpdKind kind);

// The unpacked peer ("<source>/build-peers/lprng" or ".../lpr", or the
// directory named by LUMIVEX_LPD_PEERS), or "" when it has not been fetched.
std::string LpdPeerDir(LpdKind kind);
// Where the peers are looked for.
std::string LpdPeersBase();

struct LpdWorldOptions {
  std::string printcap;             // written to /etc/printcap before lpd starts
  std::vector<std::string> queues;  // spool directories made under /var/spool/lpd
  bool start_lpd = true;
  int timeout_ms = 90000;  // the whole world is killed after this
};

// Runs body inside a new world of the given kind and returns its exit status:
// 0 when the body returned 0 and recorded no test failure, 1 otherwise, 2
// when the world could not be set up, 124 on time-out. Only call it from the
// test's own process (not from inside another world).
int RunInLpdWorld(LpdKind kind, const LpdWorldOptions& options, const std::function<int()>& body);

// Inside a world:
// The running lpd's pid (as this world sees it), 0 when none runs.
int LpdPid();
// Every lpd process of the world (LPRng keeps helpers of the same name).
std::vector<int> LpdPids();
// Starts lpd and waits (bounded) until it answers; false when it does not.
bool StartLpd(LpdKind kind);
// Ends the world's lpd (SIGTERM, then SIGKILL) and waits until it is gone.
void StopLpd();
// Runs one of the peer's tools (path as in the peer, e.g. "/usr/bin/lpq").
RunResult LpdTool(const std::vector<std::string>& argv, int timeout_ms = 15000);
// "-P<queue>" or, for LPRng, "-P<queue>@<node name>".
std::string LpdQueueArg(LpdKind kind, const std::string& queue);
// Submits a job of the given bytes as root; extra lpr arguments first.
bool LpdSubmit(LpdKind kind, const std::string& queue, const std::string& data,
               const std::vector<std::string>& extra = {});

}  // namespace harness

// Skips the current test without the root sandbox; as root a peer that
// cannot be found fails it, so that a run never passes without its peers.
#define REQUIRE_LPD_PEER(kind)                                                  \
  do {                                                                          \
    if (!::harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";  \
    if (::harness::LpdPeerDir(kind).empty())                                    \
      GTEST_FAIL() << ::harness::LpdKindName(kind) << " is not unpacked in "    \
                   << ::harness::LpdPeersBase()                                 \
                   << "; run scripts/fetch-lpd-peers or set LUMIVEX_LPD_PEERS"; \
  } while (0)
