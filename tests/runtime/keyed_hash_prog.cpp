// Prints the keyed hash of each argument, one a line in hex: what another
// process makes of the same texts under its own key.
#include <cinttypes>
#include <cstdio>

#include "runtime/keyed_hash.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) printf("%016" PRIx64 "\n", lumivex::KeyedHash(argv[i]));
  return 0;
}
