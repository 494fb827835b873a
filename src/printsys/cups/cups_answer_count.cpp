#include "printsys/cups/cups_answer_count.h"

#include <algorithm>

namespace lumivex {

namespace {

constexpr unsigned char kEndTag = 0x03;
constexpr unsigned char kFirstValueTag = 0x10;
constexpr unsigned char kExtensionTag = 0x7f;

// textWithLanguage, nameWithLanguage and the character-string tags.
bool IsTextTag(unsigned char tag) {
  return tag == 0x35 || tag == 0x36 || (tag >= 0x40 && tag < 0x60);
}

}  // namespace

// After the header each field is a tag: a group's tag stands alone; a
// value's has a name and a value, each after its 16-bit length (an
// extension tag has 4 more bytes first; an empty name is another value of
// the attribute before); the end tag ends them.
void IppItemCount::Add(const unsigned char* bytes, size_t size) {
  for (size_t at = 0; at < size && step_ != Step::kData;) {
    if (step_ == Step::kName) {
      const size_t part = std::min(skip_, size - at);
      if (names_.size() <= kMaxNames) name_.append(reinterpret_cast<const char*>(bytes + at), part);
      skip_ -= part;
      at += part;
      if (skip_ > 0) continue;
      if (names_.size() <= kMaxNames && !name_.empty()) names_.insert(name_);
      name_.clear();
      step_ = Step::kValueLength;
      continue;
    }
    if (skip_ > 0) {
      const size_t part = std::min(skip_, size - at);
      skip_ -= part;
      at += part;
      continue;
    }
    switch (step_) {
      case Step::kHeader:
        step_ = Step::kTag;
        break;
      case Step::kNameLength:
      case Step::kValueLength:
        length_ = length_ << 8 | bytes[at++];
        if (++length_bytes_ < 2) break;
        skip_ = length_;
        length_ = 0;
        length_bytes_ = 0;
        step_ = step_ == Step::kNameLength ? Step::kName : Step::kTag;
        break;
      case Step::kTag: {
        const unsigned char tag = bytes[at++];
        ++items_;
        if (tag == kEndTag) {
          step_ = Step::kData;
        } else if (tag >= kFirstValueTag) {
          step_ = Step::kNameLength;
          if (tag == kExtensionTag) skip_ = 4;
          if (IsTextTag(tag)) ++texts_;
        }
        break;
      }
      case Step::kName:
      case Step::kData:
        break;
    }
  }
}

}  // namespace lumivex
