// The replay of a fuzz target's inputs: every seed, and every reproducer of
// tests/fuzz/crashes that belongs to the target, goes through the target's
// check, which must find nothing. A replay that finds no input at all fails,
// so a moved or misnamed directory cannot leave a test that checks nothing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "harness/sandbox.h"

namespace harness {

// Whose reproducer a file of tests/fuzz/crashes is, by its name.
using ReproducerMatch = std::function<bool(std::string_view name)>;

inline ReproducerMatch NamePrefix(std::string prefix) {
  return [prefix](std::string_view name) { return name.starts_with(prefix); };
}
inline ReproducerMatch NameSuffix(std::string suffix) {
  return [suffix](std::string_view name) { return name.ends_with(suffix); };
}

// check(path) of each input file; the number replayed.
template <typename Check>
int ReplayFuzzInputFiles(const std::string& seeds, const ReproducerMatch& reproducer, Check check) {
  int replayed = 0;
  for (const std::string& dir : {SourcePath(seeds), SourcePath("tests/fuzz/crashes")}) {
    const bool crashes = dir.ends_with("crashes");
    for (const std::string& name : ListDir(dir)) {
      if (crashes && !reproducer(name)) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(check(dir + "/" + name), "");
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no input found for " << seeds;
  return replayed;
}

// check(contents) of each input file.
template <typename Check>
int ReplayFuzzInputs(const std::string& seeds, const ReproducerMatch& reproducer, Check check) {
  return ReplayFuzzInputFiles(seeds, reproducer,
                              [&](const std::string& path) { return check(ReadFile(path)); });
}

template <typename Check>
void ReplayRoundTrips(const std::string& seeds, const std::string& crash_suffix, Check check) {
  ReplayFuzzInputs(seeds, NameSuffix(crash_suffix), check);
}

}  // namespace harness
