// The seed replay of a stored-file fuzz target: every seed, and every
// reproducer of tests/fuzz/crashes with the target's suffix, goes through the
// target's round trip, which must find nothing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness/sandbox.h"

namespace harness {

template <typename Check>
void ReplayRoundTrips(const std::string& seeds, const std::string& crash_suffix, Check check) {
  int replayed = 0;
  for (const std::string& dir : {SourcePath(seeds), SourcePath("tests/fuzz/crashes")}) {
    const bool crashes = dir.ends_with("crashes");
    for (const std::string& name : ListDir(dir)) {
      if (crashes && !name.ends_with(crash_suffix)) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(check(ReadFile(dir + "/" + name)), "");
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace harness
