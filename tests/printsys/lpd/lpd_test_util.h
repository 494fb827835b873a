// Helpers for the LPD driver tests.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/lpd_rig.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "printsys/lpd/lpd_print_system.h"
#include "printsys/lpd/lpd_queue.h"
#include "printsys/print_system.h"
#include "printsys/printcap/printcap.h"
#include "runtime/messages.h"

namespace lpd_test {

// The spool user of Debian, the one whose links root must not follow.
constexpr uid_t kLpUid = 7;
constexpr gid_t kLpGid = 7;
// A spool tree lp may own, and a place outside it a link could lead to.
inline const std::string kRoot = "/var/spool/lpd";
inline const std::string kOutside = "/var/spool/outside";

// Drops a forked child to lp, groups included; whether it could.
inline bool BecomeLp() {
  return setgroups(0, nullptr) == 0 && setgid(kLpGid) == 0 && setuid(kLpUid) == 0;
}

inline lumivex::PrintSystem& Driver(int id) {
  return id == lumivex::kPrintSystemLprng ? lumivex::LprngPrintSystem : lumivex::BsdPrintSystem;
}

// The LPD driver behind a record, for its own operations and state.
inline lumivex::LpdDriver& Lpd(lumivex::PrintSystem& d) {
  return static_cast<lumivex::LpdDriver&>(d);
}

// Tests run once against each real lpd; the kind's driver id goes with it.
class LpdKindTest : public ::testing::TestWithParam<harness::LpdKind> {
 protected:
  void SetUp() override {
    kind_ = GetParam();
    REQUIRE_LPD_PEER(kind_);
    lumivex::PrintcapSelectFile("/etc/printcap");
  }
  bool lprng() const { return kind_ == harness::LpdKind::kLprng; }
  // Runs the body in a world whose running lpd serves one queue, "lp".
  void RunWorld(const std::function<int()>& body) {
    harness::LpdWorldOptions options;
    options.printcap = "lp:sd=/var/spool/lpd/lp:lp=/dev/null:sh:\n";
    options.queues = {"lp"};
    EXPECT_EQ(harness::RunInLpdWorld(kind_, options, body), 0) << "the test's world failed";
  }
  int id() const { return lprng() ? lumivex::kPrintSystemLprng : lumivex::kPrintSystemBsd; }

  harness::LpdKind kind_ = harness::LpdKind::kLprng;
};

// Writes /etc/printcap (the sandbox's own) and starts the driver on it.
inline lumivex::PrintSystem& StartDriver(int id, const std::string& printcap, bool open = true) {
  harness::WriteFile("/etc/printcap", printcap);
  lumivex::PrintSystem& d = Driver(id);
  d.Init();
  if (open) d.Open(0);
  return d;
}

inline lumivex::LpdQueue* Q(lumivex::PrintSystem& d, const char* name) {
  return static_cast<lumivex::LpdQueue*>(d.FindQueue(name));
}

// A stream over text, as lpq's output would come.
inline FILE* TextStream(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

using harness::MessageCapture;

// "user/id/size/priority/state" for each job, in list order.
inline std::string Jobs(lumivex::PrintSystem& d, lumivex::Queue* q) {
  std::string out;
  for (lumivex::Job* j = d.FirstJob(q); j; j = d.NextJob(j)) {
    if (!out.empty()) out += " ";
    auto* job = static_cast<lumivex::LpdJob*>(j);
    out += job->user + "/" + std::to_string(job->id) + "/" + std::to_string(job->size) + "/" +
           std::to_string(job->priority) + "/" + std::to_string(job->state);
  }
  return out;
}

}  // namespace lpd_test
