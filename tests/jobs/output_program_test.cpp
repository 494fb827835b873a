#include "jobs/output_program.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/printer.h"
#include "harness/message_capture.h"
#include "harness/pty.h"
#include "harness/sandbox.h"
#include "jobs/test_ppd.h"
#include "ppd/records.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"
#include "runtime/process.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

class OutputProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    harness::FreshEtc();
    install_ = harness::ScratchDir("install");
    ASSERT_EQ(mkdir((install_ + "/filters").c_str(), 0755), 0);
    FreeSettings();
    ASSERT_EQ(LoadSettings(install_.c_str(), kSettingsSystemOnly), 1);
    doc_.reset(xmlNewDoc(X("1.0")));
    printer_.global_element = xmlNewDocNode(doc_.get(), nullptr, X("printer"), nullptr);
    xmlDocSetRootElement(doc_.get(), printer_.global_element);
  }
  void TearDown() override { FreeSettings(); }
  void Connection(const char* value) {
    xmlSetProp(printer_.global_element, X("connection"), X(value));
  }
  // The stand-in backend records its arguments and its input.
  void StandIn(const char* program) {
    harness::WriteFile(
        install_ + "/filters/" + program,
        "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >" + install_ + "/args\ncat >" + install_ + "/got\n",
        0755);
  }
  std::string install_;
  XmlDoc doc_;
  Printer printer_;
  char* argv_[4] = {const_cast<char*>("spooler-argv0"), const_cast<char*>("-Pq"),
                    const_cast<char*>("-Jtitle"), nullptr};
};

TEST_F(OutputProgramTest, ConnectionsWithoutBackendGiveStandardOutput) {
  for (const char* connection : {"parallel", "usb", "file", "netware", "Socket", ""}) {
    Connection(connection);
    pid_t pid = -1;
    EXPECT_EQ(OpenIOBackend(&printer_, argv_, &pid), cupsFileStdout()) << connection;
    EXPECT_EQ(pid, 0);
  }
  Printer bare;
  EXPECT_EQ(OpenIOBackend(&bare, argv_, nullptr), cupsFileStdout());
}

TEST_F(OutputProgramTest, NoSeparateJobsGivesStandardOutputExceptUnderBsd) {
  Connection("socket");
  StandIn("socketprint");
  printer_.ppd = std::make_unique<PpdFile>();
  printer_.ppd->no_separate_jobs = 1;
  EXPECT_EQ(OpenIOBackend(&printer_, argv_, nullptr), cupsFileStdout());
  // Under BSD LPR the connection decides.
  struct Bsd : PrintSystem {
    Bsd() : PrintSystem(kPrintSystemBsd, "bsd test", 0, {0, 0, 0}) {}
  } bsd;
  InstallPrintSystemForTesting(kPrintSystemBsd, &bsd);
  ASSERT_EQ(SelectPrintSystem(kPrintSystemBsd), &bsd);
  pid_t pid = 0;
  cups_file_t* stream = OpenIOBackend(&printer_, argv_, &pid);
  ReleasePrintSystem();
  InstallPrintSystemForTesting(kPrintSystemBsd, nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_NE(stream, cupsFileStdout());
  cupsFileClose(stream);
  EXPECT_EQ(WaitForChild(pid, false, 0), 0);
}

TEST_F(OutputProgramTest, BackendGetsTheArgumentsAndTheJob) {
  for (const char* connection : {"socket", "smb", "ipp", "lpd"}) {
    const std::string program =
        std::string(connection == std::string("lpd") ? "lpd" : connection) + "print";
    StandIn(program.c_str());
    Connection(connection);
    pid_t pid = 0;
    cups_file_t* stream = OpenIOBackend(&printer_, argv_, &pid);
    ASSERT_NE(stream, nullptr) << connection;
    ASSERT_NE(stream, cupsFileStdout());
    ASSERT_GT(pid, 0);
    cupsFilePuts(stream, "job bytes");
    cupsFileClose(stream);
    EXPECT_EQ(WaitForChild(pid, false, 0), 0);
    EXPECT_EQ(harness::ReadFile(install_ + "/args"),
              install_ + "/filters/" + program + "|-Pq|-Jtitle|");
    EXPECT_EQ(harness::ReadFile(install_ + "/got"), "job bytes");
  }
}

// A program that cannot be executed is known before any job byte is
// written: no stream that swallows the job.
TEST_F(OutputProgramTest, ProgramThatCannotBeExecutedIsReportedAtOnce) {
  Connection("socket");
  harness::MessageCapture capture;
  for (mode_t mode : {0644, 0755}) {
    // Not executable, then not a program at all (no interpreter).
    harness::WriteFile(install_ + "/filters/socketprint", "#!/nonexistent/interpreter\n", mode);
    pid_t pid = -1;
    EXPECT_EQ(OpenIOBackend(&printer_, argv_, &pid), nullptr) << mode;
    EXPECT_EQ(pid, 0);
  }
  unlink((install_ + "/filters/socketprint").c_str());
  EXPECT_EQ(OpenIOBackend(&printer_, argv_, nullptr), nullptr);
  EXPECT_EQ(capture.messages(), std::vector<std::string>(3, "I/O backend failed!\n"));
  EXPECT_EQ(ChildCount(), 0);
}

// The real serialprint as "serialprint": the job arrives on the pty that
// stands in for the printer's serial port.
TEST_F(OutputProgramTest, SerialStartsTheRealSerialprint) {
  harness::PtyPair pty;
  ASSERT_EQ(
      symlink(harness::SerialprintPath().c_str(), (install_ + "/filters/serialprint").c_str()), 0);
  harness::WriteFile(install_ + "/serial.ppd", jobs_test::kPpd);
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">"
                     "<lumivex path=\"" +
                         install_ + "\"/></tessarin>\n");
  harness::WriteFile("/etc/printcap",
                     "q:\\\n\t:lp=/dev/null:\\\n\t:sd=/var/spool/lpd/q:\\\n\t:sh:\n");
  harness::WriteFile("/etc/tessarinprinter.cfg",
                     "<?xml version=\"1.0\"?>\n<lumivex system=\"lprng\" version=\"2.5.6\">\n"
                     "  <printer queue=\"q\" ppd=\"" +
                         install_ + "/serial.ppd\" connection=\"serial\" serial_device=\"" +
                         pty.slave_path() + "\" serial_baud=\"9600\"/>\n</lumivex>\n");
  unsetenv("PRINTER");
  unsetenv("LUMIVEX_PARENT_FILTER");
  unsetenv("SPOOL_DIR");
  Connection("serial");
  pid_t pid = 0;
  cups_file_t* stream = OpenIOBackend(&printer_, argv_, &pid);
  ASSERT_NE(stream, nullptr);
  ASSERT_GT(pid, 0);
  const std::string job = "%!PS\n(serial job) show showpage\n";
  cupsFileWrite(stream, job.data(), job.size());
  cupsFileClose(stream);
  EXPECT_EQ(pty.Read(job.size()), job);
  EXPECT_EQ(WaitForChild(pid, false, 0), 0);
}

}  // namespace
}  // namespace lumivex
