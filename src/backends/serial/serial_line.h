// The serial line settings that a printer's stored serial attributes ask
// for, computed from the port's current settings without touching the port.
#pragma once

#include <termios.h>

#include <cstddef>

namespace lumivex {

// The copy buffer, and so the largest block one read asks for.
constexpr size_t kSerialBufferSize = 8192;
// Block size when no speed is configured.
constexpr size_t kSerialDefaultBlock = 96;

// The printer's serial attributes; nullptr (or blank) leaves a setting alone.
struct SerialAttributes {
  const char* baud = nullptr;    // decimal speed
  const char* bits = nullptr;    // 7 or 8
  const char* parity = nullptr;  // "even", "odd", "none"
  const char* flow = nullptr;    // "none", "soft", "hard", "dtrdsr"
};

struct SerialLine {
  termios settings{};  // the working copy to apply
  size_t block_size = kSerialDefaultBlock;
  bool wait_for_dsr = false;
  bool unsupported_baud = false;  // a speed was given that the table lacks
};

// Bytes per read for a speed attribute: a hundredth of its leading number,
// 96 for a missing or blank one, never more than the buffer and never 0.
size_t SerialBlockSize(const char* baud);

// The speed constant for a line speed, or B0 when the table lacks it.
speed_t SerialSpeed(long baud);

// Raw output plus whatever the attributes ask for; every flag they do not
// name keeps its value from current.
SerialLine ComputeSerialLine(const termios& current, const SerialAttributes& attributes);

}  // namespace lumivex
