// What the configuration tells a driver about a printer: its queue name,
// the file of its PPD (a stored relative path under the install directory),
// its PPD and its queue.
#include <sys/stat.h>

#include <string>

#include "config/config_host.h"
#include "config/printer_options_fixture.h"
#include "harness/sandbox.h"
#include "printsys/print_system_host.h"
#include "runtime/settings.h"

namespace lumivex {
namespace {

using printer_options_test::PrinterOptionsTest;

TEST_F(PrinterOptionsTest, TheHostAnswersForAPrinterWithItsStoredPpdPathResolved) {
  REQUIRE_SANDBOX();
  RegisterConfigHost();
  PrintSystemHost& host = CurrentPrintSystemHost();
  EXPECT_STREQ(host.PrinterQueueName(printer_), "lp");
  EXPECT_EQ(host.PrinterQueue(printer_), Queue());
  PpdFile* ppd = host.PrinterPpd(printer_);  // loaded on demand
  EXPECT_TRUE(ppd);
  EXPECT_EQ(ppd, printer_->ppd.get());
  EXPECT_EQ(host.PrinterQueueName(nullptr), nullptr);
  EXPECT_EQ(host.PrinterPpdFile(nullptr), std::nullopt);

  const std::string install = harness::ScratchDir("install");
  harness::FreshEtc();
  FreeSettings();
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                         install + "\"/></tessarin>\n");
  LoadSettings(nullptr, 0);
  printer_->ppd_path = "ppd/C/test.ppd";
  EXPECT_EQ(host.PrinterPpdFile(printer_), install + "/ppd/C/test.ppd");
  FreeSettings();
  SetPrintSystemHost(nullptr);
}

}  // namespace
}  // namespace lumivex
