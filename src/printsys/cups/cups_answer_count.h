// Counts what an IPP answer holds as its bytes pass, by its framing alone,
// so that an answer can be ended once it holds more than anyone could want,
// before the client library's reader has taken it all. The reader keeps
// every text (a text value, an attribute's name) once in a pool shared by
// the process, whose upkeep grows with the square of the number of distinct
// texts: distinct text values and distinct attribute names are counted.
// Each is kept as its hash under the process's secret key: a server that
// could choose texts sharing a hash would pass many texts for a few, or
// crowd them into one bucket of the set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace lumivex {

class IppItemCount {
 public:
  // Past this many distinct attribute names, more are not told apart.
  static constexpr size_t kMaxNames = 4096;

  // The next bytes of the message.
  void Add(const unsigned char* bytes, size_t size);
  // Value tags and group tags so far (the end tag included).
  long long items() const { return items_; }
  // Past this many distinct text values, more are not told apart.
  static constexpr size_t kMaxTexts = 50000;

  // Distinct values of a text kind (texts, names, keywords, URIs and the
  // like), at most kMaxTexts + 1; told apart by a keyed 64-bit hash, which
  // takes two for one about once in 10^10 answers at the cap.
  size_t texts() const { return texts_.size(); }
  // Distinct attribute names, at most kMaxNames + 1.
  size_t names() const { return names_.size(); }
  // Whether the end tag has passed: what follows is document data.
  bool ended() const { return step_ == Step::kData; }

 private:
  enum class Step { kHeader, kTag, kNameLength, kName, kValueLength, kEndCollection, kData };

  Step step_ = Step::kHeader;
  size_t skip_ = 8;  // version, status and request id
  size_t length_ = 0;
  int length_bytes_ = 0;
  long long depth_ = 0;  // collections begun and not ended
  long long items_ = 0;
  bool text_value_ = false;
  std::string name_;
  std::string value_;
  // Keyed hashes: a server cannot steer them into one bucket, whatever the
  // set's own hash of them.
  std::unordered_set<uint64_t> texts_;
  std::unordered_set<uint64_t> names_;

  void AddText();
};

}  // namespace lumivex
