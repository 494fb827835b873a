// The keyed hash is SipHash-2-4 (the published test values), under a key
// of the process's own.
#include "runtime/keyed_hash.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/run.h"
#include "harness/sandbox.h"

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

// The hashes a fresh process prints of texts.
std::vector<uint64_t> HashesOfAProcess(const std::vector<std::string>& texts) {
  std::vector<std::string> argv = {harness::TestProgram("keyed_hash")};
  argv.insert(argv.end(), texts.begin(), texts.end());
  const harness::RunResult result = harness::Run({.argv = argv});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<uint64_t> hashes;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);)
    hashes.push_back(std::stoull(line, nullptr, 16));
  return hashes;
}

// No key is built in: a server that knows the program cannot choose texts
// that share a value, as each process draws a key of its own, and none is
// the zero key.
TEST(KeyedHash, EachProcessHasAKeyOfItsOwn) {
  const std::vector<std::string> texts = {"", "printer0", "printer1", std::string(40, 'n')};
  const std::vector<uint64_t> first = HashesOfAProcess(texts);
  const std::vector<uint64_t> second = HashesOfAProcess(texts);
  ASSERT_EQ(first.size(), texts.size());
  ASSERT_EQ(second.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("\"" + texts[i] + "\"");
    const uint64_t ours = lumivex::KeyedHash(texts[i]);
    EXPECT_NE(first[i], second[i]);
    EXPECT_NE(first[i], ours);
    EXPECT_NE(second[i], ours);
    EXPECT_NE(ours, lumivex::SipHash24({}, texts[i]));
  }
}

}  // namespace
