// Comparing what a file holds with what its written text reads back as.
#include <algorithm>
#include <string>

#include "printsys/printcap/printcap.h"
#include "printsys/printcap/printcap_state.h"

namespace lumivex::printcap_detail {

namespace {

bool SameCapability(const PrintcapCapability& a, const PrintcapCapability& b) {
  return a.name == b.name && a.value == b.value &&
         (!a.value || (a.flags & kPrintcapNumeric) == (b.flags & kPrintcapNumeric));
}

bool SameComments(const PrintcapEntry& a, const PrintcapEntry& b) {
  if (a.comments.size() != b.comments.size()) return false;
  for (size_t i = 0; i < a.comments.size(); i++) {
    if (a.comments[i].text != b.comments[i].text) return false;
    if (std::min(a.comments[i].position, a.capabilities.size()) !=
        std::min(b.comments[i].position, b.capabilities.size()))
      return false;
  }
  return true;
}

bool SameEntry(const PrintcapEntry& a, const PrintcapEntry& b) {
  return a.names == b.names &&
         std::equal(a.capabilities.begin(), a.capabilities.end(), b.capabilities.begin(),
                    b.capabilities.end(), SameCapability) &&
         SameComments(a, b);
}

std::string Describe(const PrintcapItem& item) {
  switch (item.kind) {
    case kPrintcapComment:
      return "a comment";
    case kPrintcapInclude:
      return "an include line";
    default:
      if (item.entry->names.empty()) return "an entry without a name";
      return "the entry \"" + item.entry->names.front() + "\"";
  }
}

}  // namespace

std::string Difference(const PrintcapFile& a, const PrintcapFile& b) {
  auto i = a.items.begin();
  auto j = b.items.begin();
  for (; i != a.items.end() && j != b.items.end(); ++i, ++j) {
    const PrintcapItem& x = **i;
    const PrintcapItem& y = **j;
    bool same = x.kind == y.kind &&
                (x.kind == kPrintcapEntryItem ? SameEntry(*x.entry, *y.entry) : x.text == y.text);
    if (!same) return Describe(x);
  }
  if (i != a.items.end()) return Describe(**i);
  if (j != b.items.end()) return "the end of the file";
  return "";
}

}  // namespace lumivex::printcap_detail
