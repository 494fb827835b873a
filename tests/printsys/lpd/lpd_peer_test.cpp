// The LPD drivers against the real LPRng and BSD lpd, each in a world of its
// own (harness/lpd_rig.h). The driver code runs inside the world.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "harness/lpd_rig.h"
#include "lpd_test_util.h"
#include "printsys/printcap/printcap.h"
#include "runtime/process_lookup.h"

using namespace lumivex;
using harness::LpdKind;
using lpd_test::Jobs;

namespace {

const char kPrintcap[] = "lp|local:sd=/var/spool/lpd/lp:lp=/dev/null:sh:\n";
const char kSlowPrintcap[] =
    "lp|local:sd=/var/spool/lpd/lp:lp=/dev/null:if=/var/spool/lpd/slow:sh:\n";

class LpdPeer : public lpd_test::LpdKindTest {
 protected:
  PrintSystem& Open() {
    PrintSystem& d = lpd_test::Driver(id());
    d.Init();
    d.Open(0);
    return d;
  }
  harness::RunResult Lpc(std::vector<std::string> args) {
    std::vector<std::string> argv{"/usr/sbin/lpc"};
    if (lprng()) argv.push_back(harness::LpdQueueArg(kind_, "lp"));
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::LpdTool(argv);
  }
  std::string Lpq(const std::string& queue = "lp") {
    harness::RunResult r = harness::LpdTool({"/usr/bin/lpq", harness::LpdQueueArg(kind_, queue)});
    return r.out + r.err;
  }
  void RunWorld(const std::function<int()>& body, const std::string& printcap = kPrintcap,
                std::vector<std::string> queues = {"lp"}, bool start_lpd = true) {
    harness::LpdWorldOptions options;
    options.printcap = printcap;
    options.queues = std::move(queues);
    options.start_lpd = start_lpd;
    int rc = harness::RunInLpdWorld(kind_, options, body);
    EXPECT_EQ(rc, 0) << "the test's world failed";
  }
  // lpd with a filter that never ends while the test runs (the world ends
  // it), so that one job prints and the others wait; world of kSlowPrintcap.
  bool StartWithSlowFilter() {
    harness::WriteFile("/var/spool/lpd/slow", "#!/bin/sh\nsleep 600\n", 0755);
    if (harness::StartLpd(kind_)) return true;
    ADD_FAILURE() << "lpd did not start";
    return false;
  }
};

TEST_P(LpdPeer, StopStartRejectAccept) {
  RunWorld([&] {
    PrintSystem& d = Open();
    auto* q = static_cast<LpdQueue*>(d.FindQueue("lp"));
    EXPECT_EQ(d.IsQueueStopped(q), 0);
    EXPECT_EQ(d.StopQueue(q), 1);
    std::string status = Lpc({"status", "lp"}).out;
    EXPECT_NE(status.find(lprng() ? "disabled" : "printing is disabled"), std::string::npos)
        << status;
    q->state = 0;  // ask lpc rather than what StopQueue noted
    EXPECT_EQ(d.IsQueueStopped(q), 1);
    EXPECT_EQ(d.StartQueue(q), 1);
    EXPECT_EQ(d.GetQueueStatus(q) & kLpdPrintingDisabled, 0);
    EXPECT_EQ(d.IsQueueStopped(q), 0);
    // Stopped and started by someone else: lpq tells.
    EXPECT_EQ(d.StopQueue(q), 1);
    EXPECT_EQ(Lpc({"start", "lp"}).exit_code, 0);
    d.ReadJobs(q);
    EXPECT_EQ(d.GetQueueStatus(q) & kLpdPrintingDisabled, 0) << Lpq();
    EXPECT_EQ(d.IsQueueStopped(q), 0);

    EXPECT_EQ(d.RejectJobs(q), 1);
    EXPECT_EQ(d.IsRejectingJobs(q), 1);
    q->state = 0;
    d.ReadJobs(q);  // lpq tells that the queue takes no jobs
    EXPECT_EQ(d.IsRejectingJobs(q), 1) << Lpq();
    if (!lprng()) {
      // (LPRng's lpr keeps retrying instead of giving up.)
      harness::RunOptions refused;
      refused.argv = {"/usr/bin/lpr", "-Plp"};
      refused.stdin_data = "refused\n";
      refused.as_nobody = true;
      refused.timeout_ms = 10000;
      EXPECT_NE(harness::Run(refused).exit_code, 0);
    }
    EXPECT_EQ(d.AcceptJobs(q), 1);
    d.ReadJobs(q);
    EXPECT_EQ(d.IsRejectingJobs(q), 0) << Lpq();
    EXPECT_TRUE(harness::LpdSubmit(kind_, "lp", "taken\n"));
    return 0;
  });
}

// One job is printing (through a filter that takes its time), the others wait.
TEST_P(LpdPeer, JobsFromLpqAndJobCommands) {
  RunWorld(
      [&] {
        if (!StartWithSlowFilter()) return 1;
        EXPECT_TRUE(harness::LpdSubmit(kind_, "lp", "b\n"));
        PrintSystem& d = Open();
        Queue* q = d.FindQueue("lp");
        Job* active = nullptr;
        for (int i = 0; i < 150 && !active; i++) {
          d.ReadJobs(q);
          active = d.FirstJob(q);
          if (!active || !d.IsJobActive(active)) {
            active = nullptr;
            usleep(100000);
          }
        }
        if (!active) {
          ADD_FAILURE() << "no active job: " << Lpq();
          return 1;
        }
        int active_id = active->id;
        EXPECT_TRUE(harness::LpdSubmit(kind_, "lp", "one\n"));
        EXPECT_TRUE(harness::LpdSubmit(
            kind_, "lp", std::string(1000, 'x'),
            lprng() ? std::vector<std::string>{"-CZ"} : std::vector<std::string>{}));
        harness::RunOptions as_nobody;
        as_nobody.argv = {"/usr/bin/lpr", harness::LpdQueueArg(kind_, "lp")};
        as_nobody.stdin_data = "three!\n";
        as_nobody.as_nobody = true;
        as_nobody.timeout_ms = 15000;
        harness::RunResult nobody = harness::Run(as_nobody);
        EXPECT_EQ(nobody.exit_code, 0) << nobody.out << nobody.err;

        d.ReadJobs(q);
        EXPECT_EQ(d.CountJobs(q), 4) << Lpq();
        Job* printing = d.FindJob(q, active_id);
        EXPECT_TRUE(printing && d.IsJobActive(printing)) << Lpq();
        if (printing) {
          EXPECT_STREQ(d.GetJobStateText(printing), "Processing");
        }
        EXPECT_EQ(d.GetQueueStatus(q) & 3, 2) << Lpq();
        LpdJob* small = nullptr;
        LpdJob* big = nullptr;
        LpdJob* theirs = nullptr;
        for (Job* j = d.FirstJob(q); j; j = d.NextJob(j)) {
          auto* job = static_cast<LpdJob*>(j);
          if (job->id == active_id) continue;
          (job->size == 4 ? small : job->size == 1000 ? big : theirs) = job;
          EXPECT_EQ(job->state, kLpdJobQueued) << Lpq();
        }
        if (!small || !big || !theirs) {
          ADD_FAILURE() << Lpq();
          return 1;
        }
        EXPECT_EQ(theirs->user, "nobody");
        EXPECT_EQ(theirs->size, 7);
        EXPECT_EQ(small->user, "root");
        EXPECT_EQ(big->priority, lprng() ? 100 : 48);
        EXPECT_EQ(small->priority, lprng() ? 0 : 48);
        int small_id = small->id, big_id = big->id;

        EXPECT_EQ(d.CancelJob(small), 1);
        d.ReadJobs(nullptr);  // all queues, each in its own way
        EXPECT_EQ(d.CountJobs(q), 3) << Lpq();
        EXPECT_EQ(d.FindJob(nullptr, small_id), nullptr);
        EXPECT_NE(d.FindJob(nullptr, big_id), nullptr);

        if (lprng()) {
          EXPECT_EQ(d.HoldJob(d.FindJob(q, big_id)), 1);
          d.ReadJobs(q);
          auto* held = static_cast<LpdJob*>(d.FindJob(q, big_id));
          EXPECT_TRUE(held && held->state == kLpdJobHeld) << Lpq();
          EXPECT_EQ(d.ReleaseJob(held), 1);
          d.ReadJobs(q);
          // Released, it may already be printing or printed.
          auto* released = static_cast<LpdJob*>(d.FindJob(q, big_id));
          EXPECT_TRUE(!released || released->state != kLpdJobHeld) << Lpq();
        } else {
          // BSD's lpc knows neither command.
          EXPECT_EQ(d.HoldJob(d.FindJob(q, big_id)), 0);
          EXPECT_EQ(d.ReleaseJob(d.FindJob(q, big_id)), 0);
        }
        return 0;
      },
      kSlowPrintcap, {"lp"}, false);
}

TEST_P(LpdPeer, RestartAndCommit) {
  const std::string log = harness::ScratchDir("printconf") + "/calls";
  RunWorld([&] {
    PrintSystem& d = Open();
    EXPECT_EQ(d.RestartServer(), 0);
    // A new queue written to the printcap file is known to lpd after Commit.
    PrintcapEntry* e = PrintcapNewEntry(PrintcapEtcFirstFile());
    PrintcapAddName(e, "fresh", 0);
    PrintcapAddCapability(e, "sd", "/var/spool/lpd/fresh", 0);
    PrintcapAddCapability(e, "lp", "/dev/null", 0);
    if (!lprng()) {  // LPRng's checkpc makes the spool directory
      mkdir("/var/spool/lpd/fresh", 0775);
      chown("/var/spool/lpd/fresh", 7, 7);
    }
    EXPECT_EQ(d.Commit(), 1);
    EXPECT_TRUE(harness::LpdSubmit(kind_, "fresh", "new\n")) << Lpq("fresh");

    if (lprng()) {
      // The printconf tool runs first, with LC_ALL=C.
      const std::string tool = "/var/spool/printconf-stand-in";
      harness::WriteFile(tool, "#!/bin/sh\necho \"$* LC_ALL=$LC_ALL\" >> " + log + "\n", 0755);
      d.SetOption("printconf", tool.c_str());
      EXPECT_EQ(d.RestartServer(), 0);
      EXPECT_EQ(harness::ReadFile(log), "--force-rebuild LC_ALL=C\n");

      // A queue printconf manages becomes the default in its database, and
      // the restart rebuilds through the tool. (The database names queues
      // through the current driver.)
      SelectPrintSystem(kPrintSystemLprng);
      const std::string db = "/var/spool/printconf.xml";
      harness::WriteFile(db,
                         "<db><datatree><printconf><print_queues><lp/></print_queues>"
                         "</printconf></datatree></db>\n");
      d.SetOption("printconf-db", db.c_str());
      EXPECT_EQ(d.SetDefaultQueue(d.FindQueue("lp")), 1);
      EXPECT_EQ(harness::Run({.argv = {"xmllint", "--xpath",
                                       "string(//printconf/default_queue/@VALUE)", db}})
                    .out,
                "lp\n");
      EXPECT_EQ(harness::ReadFile(log), "--force-rebuild LC_ALL=C\n--force-rebuild LC_ALL=C\n");
      d.SetOption("printconf-db", nullptr);
    }

    harness::StopLpd();
    if (pid_t left = FindProcess("lpd")) {
      std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
      std::string line;
      std::getline(stat, line);
      ADD_FAILURE() << "still there: " << line;
    }
    lpd_test::MessageCapture capture;
    testing::internal::CaptureStderr();
    // LPRng's lpc exits 0 when it cannot reach lpd; that is no restart.
    EXPECT_EQ(d.RestartServer(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    if (lprng()) {
      EXPECT_NE(err.find("cannot open connection"), std::string::npos) << err;
    } else {
      EXPECT_EQ(capture.messages(),
                std::vector<std::string>{"Warning: Unable to restart the LPD daemon."});
    }
    // With the init script, lpd is started.
    d.SetOption("reload", lprng() ? "/etc/init.d/lprng" : "/etc/init.d/lpd");
    EXPECT_EQ(d.RestartServer(), 0);
    for (int i = 0; i < 150 && !harness::LpdPid(); i++) usleep(100000);
    EXPECT_NE(harness::LpdPid(), 0);
    // Held back: nothing runs.
    harness::StopLpd();
    d.SetOption("hold-restart", "1");
    EXPECT_EQ(d.RestartServer(), 0);
    usleep(200000);
    EXPECT_EQ(harness::LpdPid(), 0);
    return 0;
  });
}

// A tool that never answers is ended at the driver's time limit (shortened
// here from the calls' 10 and 20 seconds).
TEST_P(LpdPeer, HungToolEndsInBoundedTime) {
  std::string printcap = std::string(kPrintcap) + "far:sd=/var/spool/lpd/far:rm=127.0.0.2:rp=lp:\n";
  RunWorld(
      [&] {
        PrintSystem& d = Open();
        lpd_test::Lpd(d).state.tool_time_limit = 2;
        auto start = std::chrono::steady_clock::now();
        int listener = -1;
        if (lprng()) {
          // lpd takes the connection but never answers.
          for (int pid : harness::LpdPids()) kill(pid, SIGSTOP);
          EXPECT_EQ(d.IsQueueStopped(d.FindQueue("lp")), 0);
        } else {
          listener = socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in addr{};
          addr.sin_family = AF_INET;
          addr.sin_port = htons(515);
          inet_pton(AF_INET, "127.0.0.2", &addr.sin_addr);
          EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
          EXPECT_EQ(listen(listener, 5), 0);
          d.ReadJobs(d.FindQueue("far"));
          EXPECT_EQ(d.CountJobs(d.FindQueue("far")), 0);
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, 1.9);
        EXPECT_LT(seconds, 9.0);
        if (listener >= 0) close(listener);
        if (lprng())
          for (int pid : harness::LpdPids()) kill(pid, SIGCONT);
        return 0;
      },
      printcap, {"lp", "far"});
}

// Files in our layout are read by the real tools.
TEST_P(LpdPeer, WrittenPrintcapIsAcceptedByThePeer) {
  const std::string printcap =
      "# queues\n"
      "lp|local\n  :sd=/var/spool/lpd/lp\n# inside the entry\n\n  :lp=/dev/null\n  :sh\n"
      "include /etc/printcap.extra\n";
  RunWorld(
      [&] {
        harness::WriteFile("/etc/printcap.extra",
                           "extra:sd=/var/spool/lpd/extra:lp=/dev/null:mx#0:\n");
        if (!harness::StartLpd(kind_)) {
          ADD_FAILURE() << "lpd did not start";
          return 1;
        }
        PrintSystem& d = Open();
        PrintcapAddCapability(static_cast<LpdQueue*>(d.FindQueue("lp"))->entry, "pw", "80", 1);
        EXPECT_EQ(PrintcapWriteAll(), 2);
        std::string written = harness::ReadFile("/etc/printcap");
        if (lprng()) {
          EXPECT_EQ(static_cast<LpdQueue*>(d.FindQueue("lp"))->device, "/dev/null");
          EXPECT_EQ(written,
                    "# queues\nlp|local:\\\n\t:sd=/var/spool/lpd/lp:\\\n\t:lp=/dev/null:\\\n"
                    "\t:sh:\\\n\t:pw#80:\n\n# inside the entry\n\ninclude /etc/printcap.extra\n\n");
        } else {
          // BSD continues an entry only after a backslash: each indented
          // line is an entry of its own, without a name, and stays one.
          EXPECT_EQ(static_cast<LpdQueue*>(d.FindQueue("lp"))->device, std::nullopt);
          EXPECT_EQ(written,
                    "# queues\nlp|local:\\\n\t:pw#80:\n\n:\\\n\t:sd=/var/spool/lpd/lp:\n\n"
                    "# inside the entry\n:\\\n\t:lp=/dev/null:\n\n:\\\n\t:sh:\n\n"
                    "\ninclude /etc/printcap.extra\n\n");
        }
        EXPECT_EQ(d.RestartServer(), 0);
        if (lprng()) {
          std::string client = harness::LpdTool({"/usr/sbin/lpc", "client", "lp"}).out;
          for (const char* cap : {":sd=/var/spool/lpd/lp", ":lp=/dev/null", ":sh", ":pw=80"})
            EXPECT_NE(client.find(cap), std::string::npos) << cap << "\n" << client;
          EXPECT_NE(client.find("lp|local"), std::string::npos) << client;
          std::string extra = harness::LpdTool({"/usr/sbin/lpc", "client", "extra"}).out;
          EXPECT_NE(extra.find(":mx=0"), std::string::npos) << extra;
        } else {
          // (BSD knows no include lines.)
          for (const char* q : {"lp", "local"}) {
            harness::RunResult r = harness::LpdTool({"/usr/bin/lpq", std::string("-P") + q});
            EXPECT_EQ(r.exit_code, 0) << q << r.out << r.err;
            EXPECT_NE(r.out.find("no entries"), std::string::npos) << q << r.out << r.err;
          }
        }
        return 0;
      },
      printcap, {"lp", "extra"}, false);
}

// A job whose name reads like a status line is listed as a job: the queue's
// state stays as lpq's own lines say, IsQueueStopped still asks lpc, and the
// job can be cancelled. One job prints (through a slow filter) so that the
// other stays queued.
TEST_P(LpdPeer, JobNamedLikeAStatusLineIsAJob) {
  RunWorld(
      [&] {
        if (!StartWithSlowFilter()) return 1;
        EXPECT_TRUE(harness::LpdSubmit(kind_, "lp", "first\n"));
        harness::WriteFile("/tmp/Warning: disabled", "data\n");
        harness::RunOptions lpr;
        lpr.argv = {"/usr/bin/lpr", harness::LpdQueueArg(kind_, "lp"), "-J", "Warning: disabled",
                    "Warning: disabled"};
        lpr.cwd = "/tmp";
        lpr.timeout_ms = 15000;
        EXPECT_EQ(harness::Run(lpr).exit_code, 0);
        PrintSystem& d = Open();
        // Every lpc call is noted before the real lpc runs.
        const std::string calls = "/tmp/lpc-calls";
        harness::WriteFile("/tmp/lpc",
                           "#!/bin/sh\necho \"$*\" >> " + calls + "\nexec /usr/sbin/lpc \"$@\"\n",
                           0755);
        d.SetOption("lpc", "/tmp/lpc");
        auto* q = static_cast<LpdQueue*>(d.FindQueue("lp"));
        d.ReadJobs(q);
        const std::string lpq = Lpq();
        EXPECT_NE(lpq.find("Warning: disabled"), std::string::npos) << lpq;
        LpdJob* named = nullptr;
        for (Job* j = d.FirstJob(q); j; j = d.NextJob(j)) {
          auto* job = static_cast<LpdJob*>(j);
          if (job->title == "Warning: disabled") named = job;
        }
        EXPECT_EQ(d.CountJobs(q), 2) << lpq;
        EXPECT_NE(named, nullptr) << lpq;
        EXPECT_EQ(d.GetQueueStatus(q) & kLpdPrintingDisabled, 0) << lpq;
        EXPECT_EQ(d.IsQueueStopped(q), 0);
        EXPECT_TRUE(harness::FileExists(calls) &&
                    harness::ReadFile(calls).find("status lp") != std::string::npos);
        if (!named) return 1;
        const int id = named->id;
        EXPECT_EQ(d.CancelJob(named), 1);
        d.ReadJobs(q);
        EXPECT_EQ(d.FindJob(q, id), nullptr) << Lpq();
        EXPECT_EQ(d.CountJobs(q), 1) << Lpq();
        return 0;
      },
      kSlowPrintcap, {"lp"}, false);
}

// What the tools print when they refuse, though they may exit 0, fails the
// operation: lprm of another user's job, lpc without the right, a queue lpd
// does not know. (BSD's lprm run by another user exits 0 without a word and
// the job is gone; it is left out.)
TEST_P(LpdPeer, RefusalsOfTheToolsFailTheOperation) {
  RunWorld([&] {
    EXPECT_EQ(Lpc({"stop", "lp"}).exit_code, 0);  // the job stays queued
    EXPECT_TRUE(harness::LpdSubmit(kind_, "lp", "root's\n"));
    // A queue of ours that lpd does not know.
    harness::WriteFile("/tmp/printcap", "nosuch:sd=/var/spool/lpd/nosuch:lp=/dev/null:\n");
    PrintSystem& d = Open();
    d.SetOption("printcap", "/tmp/printcap");
    auto* q = static_cast<LpdQueue*>(d.FindQueue("lp"));
    auto* nosuch = static_cast<LpdQueue*>(d.FindQueue("nosuch"));
    if (!q || !nosuch) {
      ADD_FAILURE() << "queues missing";
      return 1;
    }
    d.ReadJobs(q);
    Job* job = d.FirstJob(q);
    if (!job) {
      ADD_FAILURE() << Lpq();
      return 1;
    }
    const int id = job->id;
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.StopQueue(nosuch), 0);
    EXPECT_EQ(d.GetQueueStatus(nosuch) & kLpdPrintingDisabled, 0);
    EXPECT_EQ(d.RejectJobs(nosuch), 0);
    EXPECT_EQ(d.IsRejectingJobs(nosuch), 0);
    if (lprng()) {
      EXPECT_EQ(d.HoldJob(job), 1);  // root may
    }
    // As nobody: lprm of root's job, lpc start and disable.
    int rc = harness::RunInChild(
        [&] {
          int fails = 0;
          if (lprng() && d.CancelJob(d.FindJob(q, id)) != 0) fails |= 1;
          if (d.StartQueue(q) != 0) fails |= 2;
          if (d.RejectJobs(q) != 0) fails |= 4;
          if (lprng() && d.ReleaseJob(d.FindJob(q, id)) != 0) fails |= 8;
          return fails;
        },
        true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0) << err;
    if (lprng()) {
      for (const char* text :
           {"no permissions '", ": no perm", "spool queue for 'nosuch' does not exist"})
        EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    } else {
      EXPECT_NE(err.find("unknown printer nosuch"), std::string::npos) << err;
    }
    d.ReadJobs(q);
    EXPECT_NE(d.FindJob(q, id), nullptr) << Lpq();
    EXPECT_EQ(d.IsQueueStopped(q), 1);
    EXPECT_EQ(d.IsRejectingJobs(q), 0);
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdPeer, ::testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const auto& info) {
                           return std::string(info.param == LpdKind::kLprng ? "Lprng" : "Bsd");
                         });

}  // namespace
