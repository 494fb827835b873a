// One configured printer for UpdateQueueDefaults: its queue's name, its PPD
// (file and record) and the driver's queue for it.
#pragma once

#include <optional>
#include <string>

#include "ppd/open_close.h"
#include "printsys/queue.h"
#include "printsys/test_host.h"

namespace cups_testing {

class OnePrinterHost : public testing_driver::TestHost {
 public:
  using Printer = lumivex::Printer;
  std::string name = "dl";
  std::string ppd_file;
  lumivex::PpdFilePtr ppd;
  lumivex::Queue* queue = nullptr;
  Printer* printer() { return reinterpret_cast<Printer*>(this); }
  const char* PrinterQueueName(Printer* p) override {
    return p == printer() ? name.c_str() : nullptr;
  }
  std::optional<std::string> PrinterPpdFile(Printer* p) override {
    return p == printer() ? std::optional<std::string>(ppd_file) : std::nullopt;
  }
  lumivex::PpdFile* PrinterPpd(Printer* p) override { return p == printer() ? ppd.get() : nullptr; }
  lumivex::Queue* PrinterQueue(Printer* p) override { return p == printer() ? queue : nullptr; }
};

}  // namespace cups_testing
