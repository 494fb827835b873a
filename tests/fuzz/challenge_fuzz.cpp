// Feeds arbitrary WWW-Authenticate fields to the challenge reader of the
// CUPS driver's authentication (see cups_auth_challenge_fuzz_checks.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cups_auth_challenge_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault =
      challenge_fuzz::Exercise(std::string(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    fprintf(stderr, "broken invariant: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
