// One list of CUPS queue records (the printers or the classes), newest
// first, with what keeps a refresh of thousands of queues linear: the place
// of every record (membership and the next record) and an index of the names
// with letter case ignored (the lookup by name).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "printsys/cups/cups_queue.h"
#include "runtime/keyed_hash.h"

namespace lumivex {

class CupsQueueList {
 public:
  using List = std::list<std::unique_ptr<CupsQueue>>;

  List::iterator begin() { return queues_.begin(); }
  List::iterator end() { return queues_.end(); }
  List::const_iterator begin() const { return queues_.begin(); }
  List::const_iterator end() const { return queues_.end(); }
  bool empty() const { return queues_.empty(); }
  int count() const { return static_cast<int>(queues_.size()); }
  CupsQueue* First() const { return queues_.empty() ? nullptr : queues_.front().get(); }

  CupsQueue* PushFront(std::unique_ptr<CupsQueue> queue);
  // Takes the record out of the list; none when it is not listed.
  std::unique_ptr<CupsQueue> Take(const Queue* queue);
  void Clear();

  // Compares the reference, never follows it.
  bool Contains(const Queue* queue) const;
  CupsQueue* Next(const Queue* queue) const;
  // The record nearest the head whose name equals `name` ignoring case.
  CupsQueue* Find(std::string_view name) const;

 private:
  struct Place {
    List::iterator at;
    std::uint64_t order;  // larger is newer, so nearer the head
  };

  List queues_;
  std::unordered_map<const Queue*, Place> places_;
  // The server chooses the names.
  std::unordered_multimap<std::string, CupsQueue*, KeyedStringHash> by_name_;
  std::uint64_t next_order_ = 0;
};

}  // namespace lumivex
