// serialprint as the input filter of a real spooler: LPRng's and BSD lpd's
// own lpd start it for a queue, each in a world of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness/lpd_rig.h"
#include "harness/pty.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "serialprint_rig.h"

namespace {

using harness::LpdKind;

class SerialprintSpooler : public testing::TestWithParam<LpdKind> {};

TEST_P(SerialprintSpooler, LpdPrintsAJobThroughSerialprintToThePort) {
  LpdKind kind = GetParam();
  REQUIRE_LPD_PEER(kind);
  bool lprng = kind == LpdKind::kLprng;
  // The filter writes down how lpd called it, then becomes serialprint.
  std::string tools = harness::ScratchDir("spooler-tools");
  std::string filter = tools + "/serial-if";
  harness::WriteFile(filter,
                     "#!/bin/sh\necho \"$@\" > " + tools + "/args\n"
                     "echo \"SPOOL_DIR=$SPOOL_DIR PRINTER=$PRINTER\" >> " + tools + "/args\n"
                     "exec " + harness::SerialprintPath() + " \"$@\"\n",
                     0755);
  chmod(tools.c_str(), 0777);
  harness::SyslogListener syslog;
  chmod("/dev/log", 0666);

  harness::LpdWorldOptions options;
  // As the LPD drivers write a raw serial queue: LPRng runs the program as
  // the output ("lp") of the queue, BSD lpd as its input filter, which learns
  // the queue from the accounting file's place ("af").
  options.printcap =
      lprng ? "serial|Serial printer:sd=/var/spool/lpd/serial:lp=|" + filter + ":sh:mx#0:\n"
            : "serial|Serial printer:sd=/var/spool/lpd/serial:lp=/dev/null:if=" + filter +
                  ":af=-Pserial:sh:mx#0:\n";
  options.queues = {"serial"};
  int rc = harness::RunInLpdWorld(kind, options, [&] {
    harness::PtyPair pty;
    chmod(pty.slave_path().c_str(), 0666);
    serial_rig::Setup setup;
    setup.system = lprng ? "lprng" : "bsd";
    setup.printers.push_back({"serial", {{"serial_device", pty.slave_path()},
                                         {"serial_baud", "115200"},
                                         {"serial_flow", "hard"}}});
    // The world's /etc is its own; write the configuration into it.
    serial_rig::World world(setup, /*fresh_etc=*/false);
    harness::WriteFile("/etc/printcap", options.printcap);

    std::string job = serial_rig::EveryByteValue(30000);
    serial_rig::PortReader port(pty.master());
    EXPECT_TRUE(harness::LpdSubmit(kind, "serial", job, {"-l"}));
    EXPECT_TRUE(port.WaitFor(job.size(), 30000));
    std::string received = port.Finish(300);
    EXPECT_EQ(received.size(), job.size());
    EXPECT_TRUE(received == job);
    std::string args = harness::FileExists(tools + "/args") ? harness::ReadFile(tools + "/args") : "";
    EXPECT_NE(args.find("-Pserial"), std::string::npos) << args;
    for (const auto& record : syslog.Drain())
      if (record.ident == "Lumivex") ADD_FAILURE() << "syslog: " << record.raw;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

INSTANTIATE_TEST_SUITE_P(Peers, SerialprintSpooler,
                         testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const testing::TestParamInfo<LpdKind>& info) {
                           return info.param == LpdKind::kLprng ? "LPRng" : "BSD";
                         });

}  // namespace
