// The PJL job header and trailer on a job stream.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "config/printer.h"
#include "harness/spooler_args.h"
#include "jobs/backend_init.h"
#include "jobs/pjl.h"
#include "ppd/marking.h"
#include "ppd/ppd.h"
#include "printsys/print_system.h"
#include "runtime/job_values.h"

using namespace lumivex;

namespace {

const char kPjlPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*JCLBegin: \"<1B>%-12345X@PJL JOB<0A>@PJL SET RESOLUTION=600<0A>\"\n"
    "*JCLToPSInterpreter: \"@PJL ENTER LANGUAGE = POSTSCRIPT<0A>\"\n";

std::unique_ptr<PpdFile> ParsePpd(const std::string& text) {
  int fd = memfd_create("ppd", 0);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return nullptr;
  lseek(fd, 0, SEEK_SET);
  return PpdOpenFd(fd);
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

// Everything written to a job stream over a scratch file.
class JobStream {
 public:
  JobStream() : file_(tmpfile()), fp_(cupsFileOpenFd(dup(fileno(file_)), "w")) {}
  ~JobStream() {
    if (fp_) cupsFileClose(fp_);
    fclose(file_);
  }
  cups_file_t* get() { return fp_; }
  std::string Contents() {
    cupsFileFlush(fp_);
    std::string text;
    char buffer[4096];
    lseek(fileno(file_), 0, SEEK_SET);
    for (ssize_t n; (n = read(fileno(file_), buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  FILE* file_;
  cups_file_t* fp_;
};

TEST(PjlHeader, WritesTheHeaderAndLeavesTheJobStreamOpen) {
  Printer printer;
  printer.ppd = ParsePpd(kPjlPpd);
  ASSERT_TRUE(printer.ppd);
  JobStream job;
  int before = OpenDescriptors();
  EXPECT_EQ(PJLHeader(&printer, job.get(), 7, "bob", "/tmp/a.ps"), 0);
  EXPECT_EQ(OpenDescriptors(), before);
  cupsFilePuts(job.get(), "%!PS\n");
  EXPECT_EQ(job.Contents(),
            "\x1b%-12345X@PJL\n@PJL SET RESOLUTION=600\n"
            "@PJL JOB NAME = \"a.ps\" DISPLAY = \"7 bob a.ps\"\n"
            "@PJL RDYMSG DISPLAY = \"7 bob a.ps\"\n@PJL ENTER LANGUAGE = POSTSCRIPT\n%!PS\n");
}

// A PJL printer whose job values are JCL value options: copies, the job's
// user and a secure-print PIN, sent only with EFDestination SecuredPrint.
const char kValuePpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*JCLBegin: \"<1B>%-12345X@PJL JOB<0A>\"\n"
    "*JCLToPSInterpreter: \"@PJL ENTER LANGUAGE = POSTSCRIPT<0A>\"\n"
    "*OpenUI *EFDestination: PickOne\n"
    "*DefaultEFDestination: Printer\n"
    "*EFDestination Printer: \"\"\n"
    "*EFDestination SecuredPrint: \"\"\n"
    "*CloseUI: *EFDestination\n"
    "*%EFIRange *JCLCopies/Copies: \"(1;999;1;1):@PJL SET QTY=<*JCLCopies><0A>\"\n"
    "*CloseUI: *JCLCopies\n"
    "*%EFIJobNote *JCLUser/User: \"20 Alpha Hidden\"\n"
    "*%EFUserAuthName: \"@PJL SET USERNAME=<22><*LumivexUsername><22><0A>\"\n"
    "*CloseUI: *JCLUser\n"
    "*%EFIJobNote *JCLPin/Secure PIN: \"4 Numeric Password SecPrint\"\n"
    "*%EFGroupPassword: \"@PJL SET PIN=<*JCLPin><0A>\"\n"
    "*CloseUI: *JCLPin\n";

// Copies, user names and PINs reach the printer by one route: the JCL value
// options, collected with the marked JCL choices into the PJL header.
TEST(PjlHeader, JclValueOptionsCarryCopiesUserAndSecurePin) {
  Printer printer;
  printer.ppd = ParsePpd(kValuePpd);
  ASSERT_TRUE(printer.ppd);
  PpdFile* ppd = printer.ppd.get();
  PpdMarkDefaults(ppd);
  ASSERT_GE(PpdMarkOption(ppd, "JCLCopies", "3"), 0);
  ASSERT_GE(PpdMarkOption(ppd, "JCLPin", "4711"), 0);
  SetJobUser("alice");
  const std::string head =
      "\x1b%-12345X@PJL\n"
      "@PJL JOB NAME = \"a.ps\" DISPLAY = \"7 alice a.ps\"\n"
      "@PJL RDYMSG DISPLAY = \"7 alice a.ps\"\n"
      "@PJL SET QTY=3\n"
      "@PJL SET USERNAME=\"alice\"\n";
  const struct {
    const char* destination;
    std::string expected;
  } cases[] = {
      {"Printer", head + "@PJL ENTER LANGUAGE = POSTSCRIPT\n"},
      {"SecuredPrint", head + "@PJL SET PIN=4711\n@PJL ENTER LANGUAGE = POSTSCRIPT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    ASSERT_GE(PpdMarkOption(ppd, "EFDestination", c.destination), 0);
    JobStream job;
    EXPECT_EQ(PJLHeader(&printer, job.get(), 7, "alice", "/home/alice/a.ps"), 0);
    EXPECT_EQ(job.Contents(), c.expected);
  }
  SetJobUser(nullptr);
}

// The job's user and title are taken from an argument vector that the
// caller may free before the header is written.
TEST(PjlHeader, JobValuesOutliveTheArgumentsTheyCameFrom) {
  Printer printer;
  printer.ppd = ParsePpd(std::string(kPjlPpd) +
                         "*%EFIRange *JCLCopies/Copies: \"(1;999;1;1):@PJL SET "
                         "USERNAME=<22><*LumivexUsername><22><0A>@PJL SET "
                         "JOBNAME=<22><*LumivexJobname><22><0A>\"\n*CloseUI: *JCLCopies\n");
  ASSERT_TRUE(printer.ppd);
  PpdMarkDefaults(printer.ppd.get());
  {
    harness::SpoolerArgs args({"-nalice", "-J/home/alice/report.ps"});
    ApplyJobArguments(&printer, args.argv(), kPrintSystemLprng, false);
  }
  std::vector<std::string> reuse(64, std::string(40, 'x'));  // takes the freed memory back
  JobStream job;
  EXPECT_EQ(PJLHeader(&printer, job.get(), 7, "alice", "report.ps"), 0);
  EXPECT_EQ(job.Contents(),
            "\x1b%-12345X@PJL\n@PJL SET RESOLUTION=600\n"
            "@PJL JOB NAME = \"report.ps\" DISPLAY = \"7 alice report.ps\"\n"
            "@PJL RDYMSG DISPLAY = \"7 alice report.ps\"\n"
            "@PJL SET USERNAME=\"alice\"\n@PJL SET JOBNAME=\"report.ps\"\n"
            "@PJL ENTER LANGUAGE = POSTSCRIPT\n");
  SetJobUser(nullptr);
  SetJobTitle(nullptr);
}

TEST(PjlHeader, ReportsAFailedWrite) {
  Printer printer;
  printer.ppd = ParsePpd(kPjlPpd);
  ASSERT_TRUE(printer.ppd);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  close(pipes[0]);
  signal(SIGPIPE, SIG_IGN);
  cups_file_t* fp = cupsFileOpenFd(pipes[1], "w");
  int before = OpenDescriptors();
  EXPECT_EQ(PJLHeader(&printer, fp, 1, "u", "t"), -1);
  EXPECT_EQ(OpenDescriptors(), before);
  cupsFileClose(fp);
}

TEST(PjlHeader, NothingWithoutPrinterOrPpd) {
  JobStream job;
  EXPECT_EQ(PJLHeader(nullptr, job.get(), 1, "u", "t"), 0);
  Printer without_ppd;
  EXPECT_EQ(PJLHeader(&without_ppd, job.get(), 1, "u", "t"), 0);
  EXPECT_EQ(PJLFooter(nullptr, job.get(), 1), 0);
  EXPECT_EQ(PJLFooter(&without_ppd, job.get(), 1), 0);
  EXPECT_EQ(job.Contents(), "");
}

TEST(PjlFooter, EndTextOrEndOfJobByte) {
  struct Case {
    const char* name;
    const char* ppd;
    int end_of_job;
    std::string expected;
  };
  const Case cases[] = {
      {"PJL end text unchanged", "*JCLEnd: \"<1B>%-12345X@PJL EOJ<0A><1B>%-12345X\"\n", 1,
       "\x1b%-12345X@PJL EOJ\n\x1b%-12345X"},
      {"bare exit sequence", "*JCLEnd: \"<1B>%-12345X\"\n", 0, "\x1b%-12345X"},
      {"end-of-job byte", "", 1, "\x04"},
      {"no byte without the flag", "", 0, ""},
      {"no byte with a filter", "*cupsFilter: \"application/vnd.cups-raster 0 f\"\n", 1, ""},
  };
  for (const Case& c : cases) {
    Printer printer;
    printer.ppd = ParsePpd(std::string("*PPD-Adobe: \"4.3\"\n") + c.ppd);
    ASSERT_TRUE(printer.ppd) << c.name;
    JobStream job;
    EXPECT_GE(PJLFooter(&printer, job.get(), c.end_of_job), 0) << c.name;
    EXPECT_EQ(job.Contents(), c.expected) << c.name;
  }
}

}  // namespace
