// Hex renderings of bytes for reports and debugging.
#pragma once

#include <cstdio>
#include <string>

namespace lumivex {

// At most the first ten bytes as "01:ab:ff"; empty for a count <= 0.
std::string FormatHexBytes(const void* bytes, int count);

// Raw: the bytes unchanged. Otherwise "%02x " per byte, with a line break
// after each byte whose index is a positive multiple of 16. Always ends with
// one line break.
void HexDump(FILE* stream, const void* bytes, int count, bool raw);

}  // namespace lumivex
