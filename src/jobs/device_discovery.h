// The maker's printers on the local parallel and USB ports, found from what
// the kernel publishes under /proc.
#pragma once

#include <string>

namespace lumivex {

struct ProbedDevice {
  std::string device;       // the device file to print to, at most 49 characters
  std::string model;        // at most 99 characters
  std::string command_set;  // from the IEEE 1284 identification; empty for USB
};

constexpr int kProbedDeviceRows = 16;

// Where the files are looked for: /proc and /dev below root (empty for the
// machine's own), and the module loader run before parallel ports are read.
struct DiscoveryPaths {
  std::string root;
  std::string modprobe = "/sbin/modprobe";
};

// Both fill one shared table of kProbedDeviceRows rows from row 0 and return
// it with the number of rows filled, or none when no printer was found.
// Device paths in the rows are the machine's own, without the root.
ProbedDevice* ProbeParallelPrinters(int* count, const DiscoveryPaths& paths = {});
ProbedDevice* ProbeUSBPrinters(int* count, const DiscoveryPaths& paths = {});

}  // namespace lumivex
