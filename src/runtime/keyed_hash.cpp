#include "runtime/keyed_hash.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumivex {

namespace {

uint64_t Rotate(uint64_t v, int bits) { return v << bits | v >> (64 - bits); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = Rotate(v1, 13) ^ v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = Rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = Rotate(v1, 17) ^ v2;
    v2 = Rotate(v2, 32);
  }
  void Take(uint64_t block) {
    v3 ^= block;
    Round();
    Round();
    v0 ^= block;
  }
};

// Little-endian, whatever the machine.
uint64_t Load(const unsigned char* bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

HashKey DrawKey() {
  HashKey key;
  unsigned char random[16];
  size_t got = 0;
  while (got < sizeof random) {
    const ssize_t part = getrandom(random + got, sizeof random - got, 0);
    if (part > 0)
      got += static_cast<size_t>(part);
    else if (errno != EINTR)
      break;
  }
  if (got == sizeof random) {
    key.k0 = Load(random, 8);
    key.k1 = Load(random + 8, 8);
    return key;
  }
  // No getrandom (an old kernel, a filter): what varies from process to
  // process is still better than a key everyone knows.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  key.k0 = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 32;
  key.k1 = static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&key);
  return key;
}

}  // namespace

uint64_t SipHash24(const HashKey& key, std::string_view bytes) {
  SipState state{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                 key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t whole = bytes.size() & ~size_t{7};
  for (size_t at = 0; at < whole; at += 8) state.Take(Load(data + at, 8));
  state.Take(Load(data + whole, bytes.size() - whole) | static_cast<uint64_t>(bytes.size()) << 56);
  state.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) state.Round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

uint64_t KeyedHash(std::string_view bytes) {
  // Drawn once, on first use; a trivial type, so nothing is registered for
  // the process's exit.
  static const HashKey key = DrawKey();
  return SipHash24(key, bytes);
}

}  // namespace lumivex
