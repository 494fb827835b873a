// The readers of the kernel's identification files behind device discovery,
// on open streams (so that they can be fed any bytes).
#pragma once

#include <cstdio>
#include <string>

#include "jobs/device_discovery.h"

namespace lumivex {

// The four words of an IEEE 1284 autoprobe file, each cut at its last ";".
struct AutoprobeFields {
  std::string device_class;
  std::string model;
  std::string manufacturer;
  std::string command_set;
};
AutoprobeFields ReadAutoprobe(FILE* file);

// Whether the fields name one of the maker's printers.
bool IsMakersPrinter(const AutoprobeFields& fields);

// Scans the kernel's USB device list into table (rows rows) and returns the
// number of rows filled; USB device files are looked for below root.
int ScanUsbDevices(FILE* list, const std::string& root, ProbedDevice* table, int rows);

}  // namespace lumivex
