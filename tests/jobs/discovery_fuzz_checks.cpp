#include "discovery_fuzz_checks.h"

#include <cstdio>
#include <memory>

#include "jobs/device_discovery_scan.h"

namespace discovery_fuzz {

namespace {

using lumivex::ProbedDevice;

struct FileClose {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileClose>;

File Open(const std::string& data) {
  // fmemopen refuses an empty buffer; one NUL byte reads like nothing useful.
  static const char empty[1] = {'\0'};
  return File(data.empty() ? fmemopen(const_cast<char*>(empty), 1, "r")
                           : fmemopen(const_cast<char*>(data.data()), data.size(), "r"));
}

bool HasBlank(const std::string& text) {
  return text.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

std::string CheckAutoprobe(const std::string& data) {
  File file = Open(data);
  if (!file) return "";
  const lumivex::AutoprobeFields fields = lumivex::ReadAutoprobe(file.get());
  if (fields.device_class.size() > 80 || fields.model.size() > 100 ||
      fields.manufacturer.size() > 80 || fields.command_set.size() > 80)
    return "autoprobe word longer than its field";
  for (const std::string* word :
       {&fields.device_class, &fields.model, &fields.manufacturer, &fields.command_set}) {
    if (HasBlank(*word)) return "autoprobe word holds white space";
  }
  if (lumivex::IsMakersPrinter(fields) && fields.device_class != "PRINTER")
    return "maker's printer of another class";
  return "";
}

std::string CheckUsb(const std::string& data) {
  File file = Open(data);
  if (!file) return "";
  // Four rows that the scan may fill, and two behind them it must not touch.
  constexpr int kRows = 4;
  ProbedDevice table[kRows + 2];
  for (ProbedDevice& row : table) row = {"untouched", "untouched", "untouched"};
  const int count = lumivex::ScanUsbDevices(file.get(), "/nonexistent-root", table, kRows);
  if (count < 0 || count > kRows) return "row count outside the table";
  for (int i = kRows; i < kRows + 2; ++i) {
    if (table[i].device != "untouched" || table[i].model != "untouched")
      return "row written past the table";
  }
  for (int i = 0; i < count; ++i) {
    const ProbedDevice& row = table[i];
    if (row.device.size() > 49 || row.device.rfind("/dev/usblp", 0) != 0)
      return "bad device " + row.device;
    if (row.model.size() > 99 || row.model.find('\n') != std::string::npos) return "bad model";
    if (!row.command_set.empty()) return "USB row with a command set";
  }
  return "";
}

}  // namespace

std::string Exercise(const std::string& data) {
  std::string fault = CheckAutoprobe(data);
  if (fault.empty()) fault = CheckUsb(data);
  return fault;
}

}  // namespace discovery_fuzz
