// Counts what an IPP answer holds as its bytes pass, by its framing alone,
// so that an answer can be ended once it holds more than anyone could want,
// before the client library's reader has taken it all. The reader keeps
// every text (a text value, an attribute's name) in a pool shared by the
// process, whose upkeep grows with the square of the number of distinct
// texts: texts and distinct attribute names are counted apart.
#pragma once

#include <cstddef>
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
  // Values of a text kind (texts, names, keywords, URIs and the like).
  long long texts() const { return texts_; }
  // Distinct attribute names, at most kMaxNames + 1.
  size_t names() const { return names_.size(); }
  // Whether the end tag has passed: what follows is document data.
  bool ended() const { return step_ == Step::kData; }

 private:
  enum class Step { kHeader, kTag, kNameLength, kName, kValueLength, kData };

  Step step_ = Step::kHeader;
  size_t skip_ = 8;  // version, status and request id
  size_t length_ = 0;
  int length_bytes_ = 0;
  long long items_ = 0;
  long long texts_ = 0;
  std::string name_;
  std::unordered_set<std::string> names_;
};

}  // namespace lumivex
