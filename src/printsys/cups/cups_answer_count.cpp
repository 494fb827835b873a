#include "printsys/cups/cups_answer_count.h"

#include <algorithm>

#include "runtime/keyed_hash.h"

namespace lumivex {

namespace {

constexpr unsigned char kEndTag = 0x03;
constexpr unsigned char kBeginCollectionTag = 0x34;
constexpr unsigned char kEndCollectionTag = 0x37;
constexpr unsigned char kFirstValueTag = 0x10;

// textWithLanguage, nameWithLanguage and the character-string tags.
bool IsTextTag(unsigned char tag) {
  return tag == 0x35 || tag == 0x36 || (tag >= 0x40 && tag < 0x60);
}

}  // namespace

// After the header each field is a tag: a group's tag stands alone; a
// value's has a name and a value, each after its 16-bit length (an empty
// name is another value of the attribute before; an extension tag's own
// tag is in its value); the end tag ends them. A collection's end has its
// two lengths, which the reader takes unread; outside a collection it ends
// the message as the end tag does, and within one the end tag ends only the
// collection, as the library's reader has it.
void IppItemCount::Add(const unsigned char* bytes, size_t size) {
  for (size_t at = 0; at < size && step_ != Step::kData;) {
    if (step_ == Step::kName) {
      const size_t part = std::min(skip_, size - at);
      if (names_.size() <= kMaxNames) name_.append(reinterpret_cast<const char*>(bytes + at), part);
      skip_ -= part;
      at += part;
      if (skip_ > 0) continue;
      if (names_.size() <= kMaxNames && !name_.empty()) names_.insert(KeyedHash(name_));
      name_.clear();
      step_ = Step::kValueLength;
      continue;
    }
    if (skip_ > 0) {
      const size_t part = std::min(skip_, size - at);
      if (text_value_ && texts_.size() <= kMaxTexts)
        value_.append(reinterpret_cast<const char*>(bytes + at), part);
      skip_ -= part;
      at += part;
      if (skip_ == 0 && text_value_) AddText();
      if (skip_ == 0 && step_ == Step::kEndCollection) {
        if (depth_ == 0) {
          step_ = Step::kData;
        } else {
          --depth_;
          step_ = Step::kTag;
        }
      }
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
        if (step_ == Step::kTag && text_value_ && skip_ == 0) AddText();
        break;
      case Step::kTag: {
        const unsigned char tag = bytes[at++];
        ++items_;
        text_value_ = IsTextTag(tag);
        if (tag == kEndTag) {
          // Within a collection it ends only the collection.
          if (depth_ == 0)
            step_ = Step::kData;
          else
            --depth_;
        } else if (tag == kEndCollectionTag) {
          step_ = Step::kEndCollection;
          skip_ = 4;
        } else if (tag >= kFirstValueTag) {
          if (tag == kBeginCollectionTag) ++depth_;
          step_ = Step::kNameLength;
        }
        break;
      }
      case Step::kName:
      case Step::kEndCollection:
      case Step::kData:
        break;
    }
  }
}

void IppItemCount::AddText() {
  if (texts_.size() <= kMaxTexts) texts_.insert(KeyedHash(value_));
  value_.clear();
  text_value_ = false;
}

}  // namespace lumivex
