#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "config/printer.h"
#include "harness/spooler_args.h"
#include "jobs/backend_init.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "printsys/queue_option_list.h"
#include "runtime/job_values.h"

namespace lumivex {
namespace {

using queue_test::Options;
using queue_test::OptionsOf;

// Arguments as the spooler passes them: argv[0], the texts, nullptr.
using Args = harness::SpoolerArgs;

class SpoolerPrinterNameTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PRINTER");
    unsetenv("PRINTCAP_ENTRY");
  }
};

TEST_F(SpoolerPrinterNameTest, PrinterThenLastDashPThenPrintcapEntry) {
  Args none({"-Jtitle"});
  EXPECT_EQ(SpoolerPrinterName(none.argv()), nullptr);

  setenv("PRINTCAP_ENTRY", "lp|Local printer:lp=/dev/ttyS0:", 1);
  EXPECT_STREQ(SpoolerPrinterName(none.argv()), "lp");
  setenv("PRINTCAP_ENTRY", "serial\n\t:sd=/var/spool/lpd/serial:", 1);
  EXPECT_STREQ(SpoolerPrinterName(none.argv()), "serial");
  setenv("PRINTCAP_ENTRY", "plain:x", 1);
  EXPECT_STREQ(SpoolerPrinterName(none.argv()), "plain");

  Args two({"-Pa", "-Jx", "-Pb"});
  EXPECT_STREQ(SpoolerPrinterName(two.argv()), "b");

  setenv("PRINTER", "from-env", 1);
  EXPECT_STREQ(SpoolerPrinterName(two.argv()), "from-env");
  setenv("PRINTER", "", 1);  // an empty value still counts
  EXPECT_STREQ(SpoolerPrinterName(two.argv()), "");
}

class JobArgumentsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetJobUser(nullptr);
    SetJobTitle(nullptr);
    printer_.queue = &queue_;
  }
  void TearDown() override {
    SetJobUser(nullptr);
    SetJobTitle(nullptr);
  }
  Queue queue_;
  Printer printer_;
};

TEST_F(JobArgumentsTest, NothingGivenLeavesNone) {
  Args args({"-Pserial", "file", "-", "-x"});
  ApplyJobArguments(&printer_, args.argv(), kPrintSystemLprng, true);
  EXPECT_STREQ(JobUser(), "(none)");
  EXPECT_STREQ(JobTitle(), "(none)");
  EXPECT_TRUE(OptionsOf(&queue_).empty());
}

TEST_F(JobArgumentsTest, TitleIsThePartBehindTheLastSlash) {
  for (const auto& [argument, title] : std::vector<std::pair<std::string, std::string>>{
           {"-J/var/spool/report.txt", "report.txt"}, {"-Jplain", "plain"}, {"-J", ""}}) {
    Args args({argument});
    ApplyJobArguments(&printer_, args.argv(), kPrintSystemCups, false);
    EXPECT_EQ(JobTitle(), title);
  }
}

TEST_F(JobArgumentsTest, DashZOptionsAreCommaSeparated) {
  Args args({"-Zmedia=A4,sides=two-sided-long-edge", "-Zduplex,nocollate"});
  ApplyJobArguments(&printer_, args.argv(), kPrintSystemBsd, false);
  EXPECT_EQ(OptionsOf(&queue_), (Options{{"media", "A4"},
                                         {"sides", "two-sided-long-edge"},
                                         {"duplex", "true"},
                                         {"collate", "false"}}));
}

TEST_F(JobArgumentsTest, TheUserComesAsEachPrintSystemPassesIt) {
  const struct {
    int system;
    std::vector<std::string> args;
    const char* user;
  } cases[] = {
      {kPrintSystemLprng, {"-nalice"}, "alice"},     {kPrintSystemBsd, {"-n", "alice"}, "alice"},
      {kPrintSystemBsd, {"-n"}, "(none)"},           {kPrintSystemCups, {"-nalice"}, "(none)"},
      {kPrintSystemCups, {"-n", "alice"}, "(none)"},
  };
  for (const auto& c : cases) {
    SetJobUser(nullptr);
    Args args(c.args);
    ApplyJobArguments(&printer_, args.argv(), c.system, false);
    EXPECT_STREQ(JobUser(), c.user) << c.system << " " << c.args[0];
  }
}

TEST_F(JobArgumentsTest, DashJHandsOverOptionsOnlyWithUseJ) {
  Args args({"-j", "copies=2 duplex", "-Jname"});
  ApplyJobArguments(&printer_, args.argv(), kPrintSystemLprng, false);
  EXPECT_TRUE(OptionsOf(&queue_).empty());

  ApplyJobArguments(&printer_, args.argv(), kPrintSystemLprng, true);
  EXPECT_EQ(OptionsOf(&queue_), (Options{{"copies", "2"}, {"duplex", "true"}}));

  // The argument after -j is still looked at on its own.
  Queue other;
  printer_.queue = &other;
  Args consumed({"-j", "-Jreport"});
  ApplyJobArguments(&printer_, consumed.argv(), kPrintSystemLprng, true);
  EXPECT_STREQ(JobTitle(), "report");
  EXPECT_EQ(OptionsOf(&other), (Options{{"-Jreport", "true"}}));
}

}  // namespace
}  // namespace lumivex
