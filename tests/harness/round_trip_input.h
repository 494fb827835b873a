// Inputs of the stored-file round trips (the fuzz targets and their seed
// replay): a byte of switches, a first file, then optionally a separator line
// and a second file.
#pragma once

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "harness/sandbox.h"

namespace harness {

inline constexpr std::string_view kSecondFileSeparator = "\n====\n";

struct RoundTripInput {
  unsigned switches = 0;
  std::string_view first;
  std::string_view second;
  bool has_second = false;
};

// None for an empty input.
inline bool SplitRoundTripInput(std::string_view input, RoundTripInput* out) {
  if (input.empty()) return false;
  out->switches = static_cast<unsigned char>(input.front());
  input.remove_prefix(1);
  const size_t split = input.find(kSecondFileSeparator);
  out->has_second = split != std::string_view::npos;
  out->first = input.substr(0, split);
  out->second = out->has_second ? input.substr(split + kSecondFileSeparator.size()) : "";
  return true;
}

inline bool WriteBytes(const std::string& path, std::string_view text) {
  FILE* file = fopen(path.c_str(), "w");
  if (!file) return false;
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && ok;
}

inline void IgnoreXmlError(void*, const char*, ...) {}

// On the first call: libxml2 quieted (the round trips parse broken files on
// purpose) and a fresh home directory as HOME. The home directory.
inline const std::string& RoundTripHome() {
  static const std::string home = [] {
    xmlSetGenericErrorFunc(nullptr, IgnoreXmlError);
    std::string dir = ScratchDir("home");
    setenv("HOME", dir.c_str(), 1);
    return dir;
  }();
  return home;
}

}  // namespace harness
