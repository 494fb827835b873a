// Small print utilities beside the job pipeline: copying one libcups file
// into another, and the line settings of a serial device.
#pragma once

#include <cups/file.h>
#include <termios.h>

namespace lumivex {

// Copies input to its end in blocks of 8192 bytes; neither file is closed and
// the output is flushed on every path. 0 at the end of the input, 1 after a
// read or write error (reported on standard error with the bytes written).
int cupsCopyData(cups_file_t* input, cups_file_t* output);

// The line settings of a serial device in the serial program's codes: speed
// 1200 to 115200, data bits 7 or 8, parity 0 none, 1 odd, 2 even, flow
// control 0 none, 1 hardware, 2 software. 0 (nothing stored) when the device
// cannot be opened or runs at another speed.
int GetSerialSettings(const char* device, int* speed, int* data_bits, int* parity,
                      int* flow_control);
// The same codes from terminal settings already read.
int SerialSettingsFromTermios(const termios& settings, int* speed, int* data_bits, int* parity,
                              int* flow_control);

int ReturnOne();

}  // namespace lumivex
