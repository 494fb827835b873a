// The count of different texts and attribute names in a CUPS answer cannot
// be fooled by texts chosen to share a hash: many texts never pass for a
// few, and names crowded into one hash value are counted in linear time.
// The texts are made to collide under libstdc++'s std::hash, the unkeyed
// hash a count could use. A stand-in server (a fake) sends them: cupsd
// never sends such texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cups_call_fixture.h"
#include "cups_raw_answer.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "printsys/cups/cups_answer_count.h"
#include "printsys/queue_name_key.h"

using namespace lumivex;

namespace {

using namespace cups_testing;

// An odd number's inverse modulo 2^64, by Newton's steps (each doubles the
// bits that are right; an odd number is its own inverse to 3 bits).
constexpr uint64_t Inverse(uint64_t a) {
  uint64_t x = a;
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}

// libstdc++'s std::hash of a string (_Hash_bytes, 64-bit) starts from
// kSeed ^ length * kMul and takes each 8-byte block as
//   state = (state ^ Mix(block)) * kMul,  Mix(b) = ShiftMix(b * kMul) * kMul,
// where ShiftMix(v) = v ^ v >> 47 is its own inverse and kMul is odd: Mix
// can be undone. Texts of one length and prefix reach the same state after
// the prefix; each then takes a first block of its own, and a second block
// solved from Mix's inverse brings the state back to its group's.
class StdHashCollisions {
  static constexpr uint64_t kMul = 0xc6a4a7935bd1e995ULL;
  static constexpr uint64_t kSeed = 0xc70f6907ULL;
  static constexpr uint64_t kInverse = Inverse(kMul);
  static_assert(kMul * kInverse == 1);

 public:
  // `groups` groups of `per_group` texts each: prefix (a multiple of 8
  // bytes), then the two blocks, none of whose bytes is 0 (the client
  // library keeps a text only to its first 0). The texts of a group share
  // their std::hash; all are different.
  // With `accept`, only texts whose second block it takes are made.
  static std::vector<std::string> Make(const std::string& prefix, size_t groups, size_t per_group,
                                       bool (*accept)(uint64_t second) = nullptr) {
    EXPECT_EQ(prefix.size() % 8, 0u);
    uint64_t state = kSeed ^ (prefix.size() + 16) * kMul;
    for (size_t at = 0; at < prefix.size(); at += 8)
      state = Next(state, Mix(Load(prefix.data() + at)));
    std::vector<std::string> texts;
    texts.reserve(groups * per_group);
    uint64_t counter = 0;
    for (size_t group = 0; group < groups; ++group) {
      // The group's state before its last multiplication, set by its first text.
      uint64_t target = 0;
      for (size_t member = 0; member < per_group;) {
        const uint64_t first = FirstBlock(counter++);
        const uint64_t after_first = Next(state, Mix(first));
        uint64_t second = member == 0 ? FirstBlock(~group) : Unmix(target ^ after_first);
        if (member == 0) target = after_first ^ Mix(second);
        if (!NoZeroByte(second) || (accept && !accept(second))) continue;
        texts.push_back(prefix + Bytes(first) + Bytes(second));
        ++member;
      }
    }
    return texts;
  }

 private:
  static uint64_t ShiftMix(uint64_t v) { return v ^ v >> 47; }
  static uint64_t Mix(uint64_t block) { return ShiftMix(block * kMul) * kMul; }
  static uint64_t Unmix(uint64_t mixed) { return ShiftMix(mixed * kInverse) * kInverse; }
  static uint64_t Next(uint64_t state, uint64_t mixed) { return (state ^ mixed) * kMul; }
  static uint64_t Load(const char* bytes) {
    uint64_t block;
    memcpy(&block, bytes, 8);
    return block;
  }
  static std::string Bytes(uint64_t block) {
    return std::string(reinterpret_cast<char*>(&block), 8);
  }
  static bool NoZeroByte(uint64_t block) {
    for (int shift = 0; shift < 64; shift += 8)
      if ((block >> shift & 0xff) == 0) return false;
    return true;
  }
  // A block of lower-case letters of its own for each number (4 bits a
  // letter), without the "i" that some locales fold with other letters.
  static uint64_t FirstBlock(uint64_t number) {
    static constexpr char kLetters[] = "abcdefghjklmnopq";
    char letters[8];
    for (int i = 0; i < 8; ++i) letters[i] = kLetters[number >> (4 * i) & 0xf];
    return Load(letters);
  }
};

// What the texts must be for the case to show anything: all different,
// and sharing exactly `hashes` std::hash values.
void ExpectCollide(const std::vector<std::string>& texts, size_t hashes) {
  const std::set<std::string> different(texts.begin(), texts.end());
  std::unordered_set<size_t> hashed;
  for (const std::string& text : texts) hashed.insert(std::hash<std::string_view>{}(text));
  ASSERT_EQ(different.size(), texts.size());
  ASSERT_EQ(hashed.size(), hashes);
}

// 200,000 printers whose names share 12,500 std::hash values.
std::vector<std::string> CollidingPrinterNames() {
  return StdHashCollisions::Make("printer-", 12500, 16);
}

std::string PrintersNamed(const std::vector<std::string>& names) {
  RawAnswer answer;
  for (const std::string& name : names) {
    answer.Group(0x04);
    answer.Text(0x42, "printer-name", name);
    answer.Enum("printer-state", 3);
  }
  return answer.End();
}

// 5,000 attribute names of `length` bytes sharing one std::hash value,
// different only in their last 16 bytes: in a set keyed by that hash each
// would be compared in full with every one before it.
std::vector<std::string> CollidingNames(size_t length) {
  return StdHashCollisions::Make("x-" + std::string(length - 18, 'n'), 1, 5000);
}

std::string AttributesNamed(const std::vector<std::string>& names) {
  RawAnswer answer;
  answer.Group(0x04);
  for (size_t i = 0; i < names.size(); ++i) answer.Enum(names[i], static_cast<int>(i));
  return answer.End();
}

// Texts and names sharing std::hash values are told apart to the caps.
TEST(IppItemCount, TextsSharingAHashAreCountedApart) {
  const std::vector<std::string> texts = CollidingPrinterNames();
  ASSERT_EQ(texts.size(), 200000u);
  ASSERT_NO_FATAL_FAILURE(ExpectCollide(texts, 12500));
  const std::vector<std::string> names = CollidingNames(32);
  ASSERT_NO_FATAL_FAILURE(ExpectCollide(names, 1));
  struct Case {
    const char* name;
    std::string answer;
    size_t texts;  // with the operation group's two texts and two names
    size_t names;
  };
  const Case cases[] = {
      {"200,000 printer names", PrintersNamed(texts), IppItemCount::kMaxTexts + 1, 4},
      {"5,000 attribute names", AttributesNamed(names), 2, IppItemCount::kMaxNames + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IppItemCount count;
    count.Add(reinterpret_cast<const unsigned char*>(c.answer.data()), c.answer.size());
    EXPECT_TRUE(count.ended());
    EXPECT_EQ(count.texts(), c.texts);
    EXPECT_EQ(count.names(), c.names);
  }
}

class CupsTextCount : public CupsCallTest {
 protected:
  // Open against a server that answers Get-Printers with what printers
  // gives for the request, and everything else with an empty answer; the
  // seconds it took.
  double OpenAgainst(const std::function<std::string(const harness::StandinRequest&)>& printers) {
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (request.operation == kGetPrinters) return harness::StandinReply{.raw = printers(request)};
      return harness::StandinReply{.raw = IppAnswer([](ipp_t*) {})};
    });
    Serve(server);
    const auto start = Clock::now();
    EXPECT_EQ(driver_->Open(0), 1);
    return SecondsSince(start);
  }
};

// Answers a server chose so that their texts or names share std::hash
// values end in time with the cap's message, not as a server that did not
// answer. Read whole, the texts would take the client library's pool 12 s
// (over 150 s under the sanitizers); counted in a set under std::hash, the
// long names would each be compared with all before them. The setting and
// the bound are the 200,000-printer test's: the pool's upkeep of the
// 50,000 texts read before the cap takes a few seconds under the
// sanitizers.
TEST_F(CupsTextCount, TextsSharingAHashAreRefusedInTime) {
  driver_->SetOption("timeout", "10");
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::string (*answer)(const std::vector<std::string>&);
    const char* message;
  };
  const Case cases[] = {
      {"200,000 printers", CollidingPrinterNames(), PrintersNamed,
       "holds more than 50000 different texts: it was not read."},
      {"5,000 attribute names of 12 KB", CollidingNames(12 << 10), AttributesNamed,
       "holds more than 4096 attribute names: it was not read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    const std::string answer = HttpOk(c.answer(c.texts));
    harness::MessageCapture messages;
    const double seconds = OpenAgainst([&](const harness::StandinRequest&) { return answer; });
    std::cout << c.name << ": " << seconds << " s\n";
    EXPECT_LT(seconds, 10);
    EXPECT_EQ(Count(messages.messages(), c.message), 1) << Joined(messages.messages());
    EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
    driver_->Close();
  }
}

// A block a queue name may end in as its own key for lookups without
// regard to case: no upper-case letter, no "i" and nothing outside ASCII.
bool KeyOfItsOwn(uint64_t block) {
  for (int shift = 0; shift < 64; shift += 8) {
    const int byte = static_cast<int>(block >> shift & 0xff);
    if (byte >= 0x80 || (byte >= 'A' && byte <= 'Z') || byte == 'i') return false;
  }
  return true;
}

// The printer list's index of names is keyed too: 60,000 printers whose
// names (and their keys) share two std::hash values are read, in pieces,
// and indexed within `timeout` 2. Under std::hash each name would be
// compared with every other of its value, at every insert and lookup.
TEST_F(CupsTextCount, QueueNamesSharingAHashAreIndexedInTime) {
  std::vector<std::string> names = StdHashCollisions::Make("q-abcdef", 2, 30000, KeyOfItsOwn);
  for (const std::string& name : names) ASSERT_EQ(QueueNameKey(name), name);
  ASSERT_NO_FATAL_FAILURE(ExpectCollide(names, 2));
  std::sort(names.begin(), names.end(), CupsdOrder);
  harness::MessageCapture messages;
  const double seconds = OpenAgainst([&](const harness::StandinRequest& request) {
    return HttpOk(PrintersNamed(PieceOf(names, AskedOf(request.body))));
  });
  std::cout << "60,000 printers: " << seconds << " s\n";
  EXPECT_LT(seconds, kBound);
  EXPECT_EQ(driver_->CountQueues(nullptr), 60000);
  EXPECT_TRUE(driver_->FindQueue(names.front().c_str()));
  EXPECT_TRUE(driver_->FindQueue(names.back().c_str()));
  EXPECT_TRUE(messages.messages().empty()) << Joined(messages.messages());
  EXPECT_FALSE(PrintSystemFailed());
}

}  // namespace
