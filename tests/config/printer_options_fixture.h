// A configured printer "lp" whose PPD is the marking fixture (an anonymous
// memory file opened by its /proc path), with a test driver that knows the
// queues "lp" and "other", and the documents in memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/config_fixture.h"
#include "config/core_state.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "config/printer_ppd.h"
#include "ppd/marking_fixture.h"
#include "printsys/test_driver.h"

namespace printer_options_test {

constexpr const char* kXmlHead = "<?xml version=\"1.0\"?>\n";

// A descriptor of an anonymous file holding `content`.
inline int MemoryFile(const std::string& content) {
  int fd = memfd_create("ppd", 0);
  for (size_t done = 0; fd >= 0 && done < content.size();) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return fd;
}

class PrinterOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_driver::ResetConfigState();
    lumivex::SetWarnOnPpdFailure(1);
    driver_.AddTestQueues("lp,other");
    lumivex::InstallPrintSystemForTesting(3, &driver_);
    lumivex::SelectPrintSystem(3);
    ppd_fd_ = MemoryFile(marking_test::kMarkingPpd);
    ppd_path_ = "/proc/self/fd/" + std::to_string(ppd_fd_);
    Configure("<printer queue=\"lp\"/>", "<printer queue=\"lp\"/>");
  }
  void TearDown() override {
    testing_driver::ResetConfigState();
    if (ppd_fd_ >= 0) close(ppd_fd_);
  }

  // Documents with these `printer` elements (inside the roots), and the
  // printer record of the first one, bound to the queue "lp".
  void Configure(const std::string& global_printer, const std::string& user_printer) {
    lumivex::FreePrinters();
    lumivex::SetGlobalConfig(
        testing_driver::ParseXml("<lumivex system=\"bsd\">" + global_printer + "</lumivex>"));
    lumivex::SetUserConfig(
        user_printer.empty() ? nullptr
                             : testing_driver::ParseXml("<lumivex>" + user_printer + "</lumivex>"));
    auto printer = std::make_unique<lumivex::Printer>();
    printer->global_element =
        testing_driver::ChildNamed(testing_driver::RootOf(lumivex::GlobalConfig()), "printer");
    if (lumivex::UserConfig())
      printer->user_element =
          testing_driver::ChildNamed(testing_driver::RootOf(lumivex::UserConfig()), "printer");
    printer->queue_name = "lp";
    printer->ppd_path = ppd_path_;
    printer->queue = driver_.QueueNamed("lp");
    printer_ = lumivex::AddPrinter(std::move(printer));
    lumivex::SetGlobalConfigChanged(0);
    lumivex::SetUserConfigChanged(0);
  }

  lumivex::PpdFile* Ppd() {
    lumivex::LoadPrinterPpd(printer_);
    return printer_->ppd.get();
  }
  lumivex::Queue* Queue() { return driver_.QueueNamed("lp"); }

  // The documents as the formatted save writes them, without the XML head.
  static std::string Text(xmlDocPtr doc) {
    std::string text = testing_driver::DocText(doc);
    return text.starts_with(kXmlHead) ? text.substr(std::string(kXmlHead).size()) : text;
  }
  static std::string GlobalText() { return Text(lumivex::GlobalConfig()); }
  static std::string UserText() { return Text(lumivex::UserConfig()); }

  testing_driver::TestDriver driver_{3, "BSD LPR"};
  lumivex::Printer* printer_ = nullptr;
  int ppd_fd_ = -1;
  std::string ppd_path_;
};

}  // namespace printer_options_test
