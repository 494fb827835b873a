// A hash under a key nobody outside the process knows (SipHash-2-4), for
// telling apart strings a peer chooses: a peer that cannot know the key
// cannot choose strings that share a value, as it can for std::hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumivex {

struct HashKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// SipHash-2-4 of bytes under key.
uint64_t SipHash24(const HashKey& key, std::string_view bytes);

// SipHash-2-4 under the process's key, drawn from getrandom on first use.
uint64_t KeyedHash(std::string_view bytes);

// The same as the hash of an unordered container whose keys a peer chooses:
// keys crowded into one bucket would make every lookup walk them all.
struct KeyedStringHash {
  size_t operator()(std::string_view bytes) const { return KeyedHash(bytes); }
};

}  // namespace lumivex
