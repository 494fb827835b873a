// The serial port of the output program: opening it (waiting while another
// holder keeps it busy), setting the line, waiting for the printer's DSR and
// putting the port's own settings back at the end.
#pragma once

#include <termios.h>

#include <cstddef>

#include "backends/serial/serial_line.h"
#include "runtime/handles.h"

namespace lumivex {

struct SerialPort {
  Fd fd;
  bool saved_valid = false;  // the port's own settings could be read
  termios saved{};
};

// Seconds between two tries of a busy port.
constexpr unsigned kSerialBusyRetrySeconds = 30;

// Opens the device write-only, without becoming its controlling terminal and
// without waiting for the modem lines, and locks it (flock) for the run.
// While the port is busy (refused, or locked by another run) it says so
// and tries again every 30 seconds; any other failure (no path included) is
// reported and gives -1.
int OpenSerialDevice(const char* path);

// Reads the modem lines; tests stand in for a printer through this.
using ModemLinesReader = int (*)(int fd, int* lines);
int ReadModemLines(int fd, int* lines);

// Looks at the lines once a second until DSR is up or they cannot be read.
void WaitForDsr(int fd, ModemLinesReader reader);

// Saves the port's settings, sets the line the attributes ask for, makes
// writes block, waits for DSR when asked and only then starts ignoring
// SIGTERM, so a printer that never answers leaves a process that can still
// be stopped. Returns the block size for reading jobs.
size_t SetUpSerialPort(SerialPort* port, const SerialAttributes& attributes,
                       ModemLinesReader reader = ReadModemLines);

// Puts the saved settings back once the output has drained (never settings
// that could not be read) and closes the port.
void RestoreSerialPort(SerialPort* port);

}  // namespace lumivex
