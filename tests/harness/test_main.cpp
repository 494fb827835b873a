// Every test process enters its own sandbox before the first test runs;
// listing the tests (ctest's discovery) needs none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "harness/sandbox.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  testing::InitGoogleTest(&argc, argv);
  // As root the sandbox must work: a broken rig fails the run instead of
  // skipping every test that needs it.
  if (!listing && !harness::EnterSandbox() && geteuid() == 0) return 1;
  return RUN_ALL_TESTS();
}
