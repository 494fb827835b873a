// What the connection attributes say about a printer's connection.
#include <cstring>

#include "config/printer.h"
#include "config/printer_attributes.h"
#include "printsys/print_system.h"
#include "runtime/messages.h"

namespace lumivex {

const char* ConnectionDescription(Printer* printer) {
  static constexpr struct {
    const char* kind;
    const char* text;
  } kDescriptions[] = {
      {"socket", "Remote Socket Printer"},   {"lpd", "Remote LPD Queue"},
      {"smb", "Remote SMB Printer"},         {"ipp", "Remote IPP Printer"},
      {"netware", "Remote Netware Printer"}, {"serial", "Local Serial Printer"},
  };
  auto kind = GetPrinterAttr(printer, "connection");
  for (const auto& entry : kDescriptions)
    if (kind && *kind == entry.kind) return Translate(entry.text);
  PrintSystem* driver = CurrentPrintSystem();
  // The driver's operation takes one of its own queues, never none.
  if (!printer || !printer->queue || !driver) return "";
  const char* text = driver->GetQueueKindText(printer->queue);
  return text ? text : "";
}

std::optional<std::string> LocalDevicePath(Printer* printer) {
  static constexpr struct {
    const char* kind;
    const char* attribute;
  } kDevices[] = {{"file", "file_path"},
                  {"parallel", "parallel_device"},
                  {"serial", "serial_device"},
                  {"usb", "usb_device"}};
  auto kind = GetPrinterAttr(printer, "connection");
  for (const auto& entry : kDevices) {
    if (!kind || *kind != entry.kind) continue;
    if (auto device = GetPrinterAttr(printer, entry.attribute)) return device;
  }
  PrintSystem* driver = CurrentPrintSystem();
  if (!printer || !printer->queue || !driver) return std::nullopt;
  const char* device = driver->GetQueueDevice(printer->queue);
  if (!device) return std::nullopt;
  return std::string(device);
}

}  // namespace lumivex
