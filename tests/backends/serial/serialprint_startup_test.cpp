// Which printer serialprint prints to, and how it fails to start: every
// failure with its messages (syslog and standard error) and exit status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/pty.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "serialprint_rig.h"

namespace {

using serial_rig::Launch;
using serial_rig::PortReader;
using serial_rig::Result;
using serial_rig::RunSerialprint;

std::vector<std::string> Texts(const std::vector<harness::SyslogRecord>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) {
    EXPECT_EQ(record.priority, 51) << record.raw;  // LOG_LPR | LOG_ERR
    EXPECT_EQ(record.ident, "Lumivex") << record.raw;
    texts.push_back(record.text);
  }
  return texts;
}

class SerialprintSelection : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    serial_rig::Setup setup;
    setup.system = "bsd";
    for (const char* name : {"alpha", "beta", "gamma"})
      setup.printers.push_back(
          {name, {{"serial_device", ports_[setup.printers.size()].slave_path()}}});
    world_ = std::make_unique<serial_rig::World>(setup);
  }

  // Runs a job and names the printer whose port received it ("" for none).
  std::string PrintedOn(const Launch& launch, Result* result_out = nullptr) {
    std::vector<std::unique_ptr<PortReader>> readers;
    for (auto& port : ports_) readers.push_back(std::make_unique<PortReader>(port.master()));
    Result result = RunSerialprint(launch, "selection test job");
    if (result_out) *result_out = result;
    std::string printed;
    const char* names[] = {"alpha", "beta", "gamma"};
    for (size_t i = 0; i < readers.size(); ++i) {
      std::string data = readers[i]->Finish(100);
      if (data.empty()) continue;
      EXPECT_EQ(data, "selection test job");
      printed += names[i];
    }
    return printed;
  }

  harness::PtyPair ports_[3];
  std::unique_ptr<serial_rig::World> world_;
};

TEST_F(SerialprintSelection, PrinterComesBeforeDashP) {
  EXPECT_EQ(PrintedOn({.args = {"-Palpha"}, .env = {"PRINTER=beta"}}), "beta");
}

TEST_F(SerialprintSelection, TheLastDashPWins) {
  EXPECT_EQ(PrintedOn({.args = {"-Palpha", "-Jtitle", "-Pgamma"}}), "gamma");
}

TEST_F(SerialprintSelection, PrintcapEntryGivesTheNameUpToItsFirstSeparator) {
  EXPECT_EQ(PrintedOn({.env = {"PRINTCAP_ENTRY=gamma|Serial printer gamma:lp=/dev/null:"}}),
            "gamma");
  EXPECT_EQ(PrintedOn({.env = {"PRINTCAP_ENTRY=beta\n\t:sd=/var/spool/lpd/beta:"}}), "beta");
  // A printcap alias names the same queue.
  EXPECT_EQ(PrintedOn({.env = {"PRINTCAP_ENTRY=alpha-alias:lp=/dev/null:"}}), "alpha");
  EXPECT_EQ(PrintedOn({.args = {"-Pgamma"}, .env = {"PRINTCAP_ENTRY=alpha"}}), "gamma");
}

TEST_F(SerialprintSelection, NoPrinterNamed) {
  harness::SyslogListener syslog;
  Result result;
  EXPECT_EQ(PrintedOn({.args = {"-Jtitle"}}, &result), "");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Texts(syslog.Drain()),
            (std::vector<std::string>{"No printer specified!\n", "Error initializing Lumivex!"}));
}

TEST_F(SerialprintSelection, APrinterTheConfigurationOrThePrintSystemLacks) {
  for (const char* name : {"delta", ""}) {
    harness::SyslogListener syslog;
    Result result;
    EXPECT_EQ(PrintedOn({.env = {std::string("PRINTER=") + name}}, &result), "");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(Texts(syslog.Drain()),
              (std::vector<std::string>{"Unable to locate printer '" + std::string(name) + "'\n",
                                        "Error initializing Lumivex!"}));
  }
}

class SerialprintStartup : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_SANDBOX(); }
  harness::PtyPair pty_;
};

TEST_F(SerialprintStartup, AConfigurationThatDoesNotParse) {
  serial_rig::World world({.config_text = "<lumivex system=\"bsd\"><printer"});
  harness::SyslogListener syslog;
  PortReader port(pty_.master());
  Result result = RunSerialprint({.args = {"-Pserial"}}, "job");
  EXPECT_EQ(port.Finish(100), "");
  EXPECT_EQ(result.exit_code, 1);
  // The XML library's own parser report comes first.
  EXPECT_TRUE(result.err.ends_with("\nFATAL: Lumivex subsystem init failed.\n")) << result.err;
  EXPECT_EQ(Texts(syslog.Drain()),
            (std::vector<std::string>{"Failed to parse XML file: /etc/tessarinprinter.cfg",
                                      "Error initializing Lumivex!"}));
}

TEST_F(SerialprintStartup, LumivexConfigNamesTheConfiguration) {
  serial_rig::World world({.write_config = false});
  serial_rig::Setup setup;
  setup.printers.push_back({"serial", {{"serial_device", pty_.slave_path()}}});
  std::string path = harness::ScratchDir("config") + "/printers.xml";
  harness::WriteFile("/etc/printcap", "serial:lp=/dev/null:sd=/var/spool/lpd/serial:\n");
  harness::WriteFile(path, serial_rig::ConfigText(setup, world.ppd_path));
  PortReader port(pty_.master());
  Result result = RunSerialprint({.args = {"-Pserial"}, .env = {"LUMIVEX_CONFIG=" + path}}, "job");
  EXPECT_EQ(port.Finish(), "job");
  EXPECT_EQ(result.exit_code, 0) << result.err;

  harness::SyslogListener syslog;
  result = RunSerialprint({.args = {"-Pserial"}}, "job");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Texts(syslog.Drain()),
            (std::vector<std::string>{"Failed to parse XML file: /etc/tessarinprinter.cfg",
                                      "Error initializing Lumivex!"}));
}

TEST_F(SerialprintStartup, APrintSystemWithoutADriver) {
  serial_rig::Setup setup;
  setup.system = "gnu";
  setup.printers.push_back({"serial", {{"serial_device", pty_.slave_path()}}});
  serial_rig::World world(setup);
  harness::SyslogListener syslog;
  PortReader port(pty_.master());
  Result result = RunSerialprint({.args = {"-Pserial"}}, "job");
  EXPECT_EQ(port.Finish(100), "");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "FATAL: Could not configure the printing system backend!\n"
            "FATAL: Lumivex subsystem init failed.\n");
  EXPECT_EQ(Texts(syslog.Drain()), std::vector<std::string>{"Error initializing Lumivex!"});
}

TEST_F(SerialprintStartup, APrinterWithoutADeviceOrWithOneThatCannotBeOpened) {
  const struct {
    std::map<std::string, std::string> attributes;
    std::string message;
  } cases[] = {
      {{{"serial_baud", "9600"}}, "ERROR: Unable to open serial port device file "},
      {{{"serial_device", "/dev/no-such-port"}},
       "ERROR: Unable to open serial port device file /dev/no-such-port"},
      {{{"serial_device", "/proc/no-such-dir/port"}},
       "ERROR: Unable to open serial port device file /proc/no-such-dir/port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    serial_rig::Setup setup;
    setup.printers.push_back({"serial", c.attributes});
    serial_rig::World world(setup);
    harness::SyslogListener syslog;
    Result result = RunSerialprint({.args = {"-Pserial"}}, "job");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Texts(syslog.Drain()), std::vector<std::string>{c.message});
  }
}

}  // namespace
