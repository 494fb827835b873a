// The keyed hash is SipHash-2-4: the published test values.
#include "runtime/keyed_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyedHash, GivesSipHashValues) {
  const lumivex::HashKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string message;
  for (char byte = 0; byte < 15; ++byte) message += byte;
  struct Case {
    size_t length;
    uint64_t hash;
  };
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {7, 0xab0200f58b01d137ULL},
      {8, 0x93f5f5799a932462ULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lumivex::SipHash24(key, std::string_view(message).substr(0, c.length)), c.hash)
        << c.length;
}

}  // namespace
