// serialprint: the output program for a printer on a serial line. The
// spooler starts it; every job's bytes go to the port unconverted, with the
// line set from the printer's stored serial attributes.
#include <csignal>
#include <optional>
#include <string>

#include "backends/serial/serial_jobs.h"
#include "backends/serial/serial_port.h"
#include "config/printer.h"
#include "config/printer_attributes.h"
#include "jobs/backend_init.h"
#include "runtime/messages.h"
#include "runtime/signals.h"

namespace lumivex {
namespace {

struct StoredSerialAttributes {
  std::optional<std::string> device, baud, bits, parity, flow;

  explicit StoredSerialAttributes(Printer* printer)
      : device(GetPrinterAttr(printer, "serial_device")),
        baud(GetPrinterAttr(printer, "serial_baud")),
        bits(GetPrinterAttr(printer, "serial_bits")),
        parity(GetPrinterAttr(printer, "serial_parity")),
        flow(GetPrinterAttr(printer, "serial_flow")) {}

  static const char* Text(const std::optional<std::string>& value) {
    return value ? value->c_str() : nullptr;
  }
  SerialAttributes Line() const { return {Text(baud), Text(bits), Text(parity), Text(flow)}; }
};

int SerialPrint(int argc, char* argv[]) {
  Printer* printer = BackendInit(argc, argv);
  if (!printer) {
    Message("%s", Translate("Error initializing Lumivex!"));
    return 1;
  }
  SetSignalHandler(SIGCHLD, SIG_IGN);

  StoredSerialAttributes attributes(printer);
  SerialPort port;
  port.fd.reset(OpenSerialDevice(StoredSerialAttributes::Text(attributes.device)));
  if (!port.fd) return 1;
  size_t block_size = SetUpSerialPort(&port, attributes.Line());

  // A job that did not print fully must fail the run, so the spooler knows.
  bool all_printed = PrintJobsToPort(printer, port.fd.get(), block_size, argc, argv);
  RestoreSerialPort(&port);
  return all_printed ? 0 : 1;
}

}  // namespace
}  // namespace lumivex

int main(int argc, char* argv[]) { return lumivex::SerialPrint(argc, argv); }
