#include "jobs/device_discovery.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "jobs/device_discovery_scan.h"
#include "runtime/handles.h"
#include "runtime/process.h"

namespace lumivex {

namespace {

constexpr size_t kDeviceChars = 49;
constexpr size_t kModelChars = 99;
constexpr size_t kCommandSetChars = 79;

std::array<ProbedDevice, kProbedDeviceRows>& Table() {
  static std::array<ProbedDevice, kProbedDeviceRows> table;
  return table;
}

std::string Cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

std::string CutAtLastSemicolon(const char* word) {
  std::string text = word;
  if (size_t at = text.rfind(';'); at != std::string::npos) text.resize(at);
  return text;
}

ProbedDevice* Result(int count, int* count_out) {
  if (count_out) *count_out = count;
  return count > 0 ? Table().data() : nullptr;
}

StdioFile OpenRead(const std::string& path) { return StdioFile(fopen(path.c_str(), "rb")); }

// The value of a USB string line: the rest of the line behind its first "=".
std::string LineValue(const char* rest) {
  const char* equals = strchr(rest, '=');
  return equals ? equals + 1 : rest;
}

bool NamesMaker(const std::string& value) { return strncasecmp(value.c_str(), "tessarin", 8) == 0; }

std::string UsbDevicePath(const std::string& root, int number) {
  const std::string n = std::to_string(number);
  for (const char* form : {"/dev/usb/lp", "/dev/usb/usblp"}) {
    if (access((root + form + n).c_str(), F_OK) == 0) return form + n;
  }
  return "/dev/usblp" + n;
}

}  // namespace

AutoprobeFields ReadAutoprobe(FILE* file) {
  // Each buffer holds its word and the NUL.
  char device_class[81] = "";
  char model[101] = "";
  char manufacturer[81] = "";
  char command_set[81] = "";
  if (fscanf(file, "CLASS:%80s MODEL:%100s MANUFACTURER:%80s COMMAND SET:%80s", device_class, model,
             manufacturer, command_set) == EOF) {
    return {};
  }
  return {CutAtLastSemicolon(device_class), CutAtLastSemicolon(model),
          CutAtLastSemicolon(manufacturer), CutAtLastSemicolon(command_set)};
}

bool IsMakersPrinter(const AutoprobeFields& fields) {
  return fields.device_class == "PRINTER" &&
         strcasecmp(fields.manufacturer.c_str(), "tessarin") == 0;
}

int ScanUsbDevices(FILE* list, const std::string& root, ProbedDevice* table, int rows) {
  int count = 0;
  int printer_interfaces = 0;
  // A maker line fills the device of the next row; only a product line of
  // the same device completes the row. A device ends at the next device's
  // "T:" line or maker line.
  bool row_started = false;
  for (int c; (c = fgetc(list)) != EOF;) {
    if (c == 'I') {
      unsigned int interface_class = 0;
      if (fscanf(list, ": %*s %*d %*s %*d %*s %*d Cls=%2x%*s %*s %*s %*s", &interface_class) >= 1 &&
          interface_class == 7)
        ++printer_interfaces;
    } else if (c == 'S') {
      char word[5] = "";
      if (fscanf(list, ": %4s", word) != 1) continue;
      const bool maker = strcmp(word, "Manu") == 0;
      if (!maker && strcmp(word, "Prod") != 0) continue;
      char line[200];
      if (fgets(line, sizeof line, list) == nullptr) break;
      const std::string value = LineValue(line);
      if (!NamesMaker(value) || count >= rows) {
        if (maker) row_started = false;
        continue;
      }
      ProbedDevice& row = table[count];
      if (maker) {
        row.device = Cut(UsbDevicePath(root, printer_interfaces), kDeviceChars);
        row.model.clear();
        row.command_set.clear();
        row_started = true;
      } else if (row_started) {
        // The maker's name and one blank are dropped.
        std::string model = value.size() > 9 ? value.substr(9) : "";
        if (size_t end = model.find('\n'); end != std::string::npos) model.resize(end);
        row.model = Cut(model, kModelChars);
        row_started = false;
        ++count;
      }
    } else if (c != '\n') {
      if (c == 'T') row_started = false;
      for (int rest; (rest = fgetc(list)) != EOF && rest != '\n';) {
      }
    }
  }
  return count;
}

ProbedDevice* ProbeParallelPrinters(int* count_out, const DiscoveryPaths& paths) {
  ExecOptions options;
  options.path = paths.modprobe.c_str();
  options.wait = true;
  options.err = -1;
  ExecProgram(options, {"parport_probe"});

  auto& table = Table();
  int count = 0;
  for (int n = 0;; ++n) {
    const std::string number = std::to_string(n);
    StdioFile device = OpenRead(paths.root + "/dev/lp" + number);
    if (!device) break;
    StdioFile id = OpenRead(paths.root + "/proc/parport/" + number + "/autoprobe");
    if (!id) id = OpenRead(paths.root + "/proc/sys/dev/parport/parport" + number + "/autoprobe");
    device.reset();
    if (!id) break;
    const AutoprobeFields fields = ReadAutoprobe(id.get());
    if (IsMakersPrinter(fields) && count < kProbedDeviceRows) {
      table[count] = {Cut("/dev/lp" + number, kDeviceChars), Cut(fields.model, kModelChars),
                      Cut(fields.command_set, kCommandSetChars)};
      ++count;
    }
  }
  return Result(count, count_out);
}

ProbedDevice* ProbeUSBPrinters(int* count_out, const DiscoveryPaths& paths) {
  StdioFile list = OpenRead(paths.root + "/proc/bus/usb/devices");
  if (!list) return Result(0, count_out);
  return Result(ScanUsbDevices(list.get(), paths.root, Table().data(), kProbedDeviceRows),
                count_out);
}

}  // namespace lumivex
