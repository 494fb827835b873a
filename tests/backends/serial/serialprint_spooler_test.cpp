// serialprint as the input filter of a real spooler: LPRng's and BSD lpd's
// own lpd start it for a queue, each in a world of its own.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "harness/lpd_rig.h"
#include "harness/pty.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "serialprint_rig.h"

namespace {

using harness::LpdKind;

// A queue whose filter writes down how lpd called it ("<tools>/args"), then
// becomes serialprint; and a syslog that the filter's user may write to.
struct SpoolerQueue {
  explicit SpoolerQueue(LpdKind kind) : lprng(kind == LpdKind::kLprng) {
    std::string filter = tools + "/serial-if";
    harness::WriteFile(filter,
                       "#!/bin/sh\necho \"$@\" > " + tools +
                           "/args\n"
                           "echo \"SPOOL_DIR=$SPOOL_DIR PRINTER=$PRINTER\" >> " +
                           tools +
                           "/args\n"
                           "exec " +
                           harness::SerialprintPath() + " \"$@\"\n",
                       0755);
    chmod(tools.c_str(), 0777);
    chmod("/dev/log", 0666);
    // As the LPD drivers write a raw serial queue: LPRng runs the program as
    // the output ("lp") of the queue, BSD lpd as its input filter, which learns
    // the queue from the accounting file's place ("af").
    options.printcap =
        lprng ? "serial|Serial printer:sd=/var/spool/lpd/serial:lp=|" + filter + ":sh:mx#0:\n"
              : "serial|Serial printer:sd=/var/spool/lpd/serial:lp=/dev/null:if=" + filter +
                    ":af=-Pserial:sh:mx#0:\n";
    options.queues = {"serial"};
  }
  // Inside the world: the configuration for a printer on the pty.
  void Configure(const harness::PtyPair& pty) const {
    chmod(pty.slave_path().c_str(), 0666);
    serial_rig::Setup setup;
    setup.system = lprng ? "lprng" : "bsd";
    setup.printers.push_back({"serial",
                              {{"serial_device", pty.slave_path()},
                               {"serial_baud", "115200"},
                               {"serial_flow", "hard"}}});
    // The world's /etc is its own; write the configuration into it.
    serial_rig::World world(setup, /*fresh_etc=*/false);
    harness::WriteFile("/etc/printcap", options.printcap);
  }
  std::string Args() const {
    return harness::FileExists(tools + "/args") ? harness::ReadFile(tools + "/args") : "";
  }
  bool lprng;
  harness::SyslogListener syslog;
  std::string tools = harness::ScratchDir("spooler-tools");
  harness::LpdWorldOptions options;
};

class SerialprintSpooler : public testing::TestWithParam<LpdKind> {};

TEST_P(SerialprintSpooler, LpdPrintsAJobThroughSerialprintToThePort) {
  LpdKind kind = GetParam();
  REQUIRE_LPD_PEER(kind);
  SpoolerQueue queue(kind);
  int rc = harness::RunInLpdWorld(kind, queue.options, [&] {
    harness::PtyPair pty;
    queue.Configure(pty);
    std::string job = serial_rig::EveryByteValue(30000);
    serial_rig::PortReader port(pty.master());
    EXPECT_TRUE(harness::LpdSubmit(kind, "serial", job, {"-l"}));
    EXPECT_TRUE(port.WaitFor(job.size(), 30000));
    std::string received = port.Finish(300);
    EXPECT_EQ(received.size(), job.size());
    EXPECT_TRUE(received == job);
    std::string args = queue.Args();
    EXPECT_NE(args.find("-Pserial"), std::string::npos) << args;
    for (const auto& record : queue.syslog.Drain())
      if (record.ident == "Lumivex") ADD_FAILURE() << "syslog: " << record.raw;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// Under the real BSD lpd, which starts serialprint as lp, a job options file
// of another user than the job's reaches no job and stays where it is:
// - lpd passes "-i0" with every job, so a "/tmp/tessarin-jobopts-0" that
//   nobody left in /tmp would otherwise reach every job (here root's);
// - every user sees the name of root's options file in /tmp: nobody gives
//   its number to lpr, and must take none of root's options.
TEST(SerialprintBsdSpooler, AJobOptionsFileOfAnotherUserIsIgnored) {
  REQUIRE_LPD_PEER(LpdKind::kBsd);
  struct Case {
    const char* number;
    uid_t owner;
    const char* group;
    mode_t mode;
    bool nobody_submits;
  };
  const Case cases[] = {{"0", harness::kNobodyUid, "nogroup", 0644, false},
                        {"4711", 0, "lp", 0640, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    SpoolerQueue queue(LpdKind::kBsd);
    int rc = harness::RunInLpdWorld(LpdKind::kBsd, queue.options, [&] {
      harness::PtyPair pty;
      queue.Configure(pty);
      const std::string path = std::string("/tmp/tessarin-jobopts-") + c.number;
      const std::string content = "PageSize=Legal account=4711 ";
      harness::WriteFile(path, content, c.mode);
      const group* owners = getgrnam(c.group);
      EXPECT_TRUE(owners && chown(path.c_str(), c.owner, owners->gr_gid) == 0);

      std::string job = serial_rig::EveryByteValue(3000);
      serial_rig::PortReader port(pty.master());
      harness::RunOptions lpr;
      lpr.argv = {"/usr/bin/lpr", "-Pserial", "-l"};
      if (c.nobody_submits) lpr.argv.push_back(std::string("-i") + c.number);
      lpr.stdin_data = job;
      lpr.unset = {"PRINTER", "LPDEST"};
      lpr.as_nobody = c.nobody_submits;
      const harness::RunResult submitted = harness::Run(lpr);
      EXPECT_EQ(submitted.exit_code, 0) << submitted.err;
      EXPECT_TRUE(port.WaitFor(job.size(), 30000));
      EXPECT_TRUE(port.Finish(300) == job);
      std::string args = queue.Args();
      const std::string seen = std::string("-i") + c.number + " -n " +
                               (c.nobody_submits ? "nobody" : "root");
      EXPECT_NE(args.find(seen), std::string::npos) << args;
      EXPECT_EQ(harness::ReadFile(path), content);
      std::vector<std::string> lumivex;
      for (const auto& record : queue.syslog.Drain())
        if (record.ident == "Lumivex") lumivex.push_back(record.text);
      EXPECT_EQ(lumivex, std::vector<std::string>{"Ignoring BSD options file " + path +
                                                  ": not owned by the job's user"});
      // The process's /tmp outlives the world: later tests must not meet it.
      unlink(path.c_str());
      return 0;
    });
    EXPECT_EQ(rc, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, SerialprintSpooler, testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const testing::TestParamInfo<LpdKind>& info) {
                           return info.param == LpdKind::kLprng ? "LPRng" : "BSD";
                         });

}  // namespace
