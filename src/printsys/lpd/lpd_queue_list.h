// The LPD drivers' queue list, newest first, with what keeps start-up
// linear in the number of queues: the position of every queue (for
// membership and the next queue) and an index of the names a queue answers
// to (for the lookup by name).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "printsys/lpd/lpd_queue.h"

namespace lumivex {

class LpdQueueList {
 public:
  using List = std::list<std::unique_ptr<LpdQueue>>;

  List::iterator begin() { return queues_.begin(); }
  List::iterator end() { return queues_.end(); }
  bool empty() const { return queues_.empty(); }
  size_t size() const { return queues_.size(); }
  std::unique_ptr<LpdQueue>& front() { return queues_.front(); }

  LpdQueue* PushFront(std::unique_ptr<LpdQueue> queue);
  // Takes the queue out of the list; none when it is not listed.
  std::unique_ptr<LpdQueue> Take(const LpdQueue* queue);
  void Clear();

  // Compares the reference, never follows it.
  bool Contains(const Queue* queue) const;
  LpdQueue* Next(const Queue* queue) const;

  // The listed queue nearest the head that `answers` accepts among those the
  // name could designate (its stored name or a name of its entry, letter
  // case ignored, also before an "@"); none when there is none.
  LpdQueue* Find(std::string_view name, const std::function<bool(LpdQueue*)>& answers) const;
  // Indexes the queue's stored name and the names added to its entry since
  // it was last indexed.
  void IndexNames(LpdQueue* queue);
  // The queue's entry changed: its names are indexed from the first again.
  void Forget(LpdQueue* queue);
  // Indexes every listed queue afresh (after names changed in ways the
  // index cannot follow).
  void Reindex();

 private:
  struct Place {
    List::iterator at;
    std::uint64_t order;   // larger is newer, so nearer the head
    size_t indexed_names;  // names of the entry indexed so far
    std::string indexed_name;
  };
  void AddKey(LpdQueue* queue, std::string_view name);

  List queues_;
  std::unordered_map<const Queue*, Place> places_;
  std::unordered_multimap<std::string, LpdQueue*> by_name_;
  std::uint64_t next_order_ = 0;
};

}  // namespace lumivex
