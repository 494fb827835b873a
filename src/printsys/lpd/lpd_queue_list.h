// The LPD drivers' queue list, newest first, with what keeps start-up
// linear in the number of queues: the position of every queue (for
// membership and the next queue) and an index of the names a queue answers
// to (for the lookup by name).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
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

  // Candidates for a name, newest first: every listed queue that the name
  // could designate (its stored name or a name of its entry, letter case
  // ignored, also before an "@"). The caller decides with the comparison.
  std::vector<LpdQueue*> Candidates(const std::string& name);
  // Indexes the queue's stored name and the names its entry holds now.
  void IndexNames(LpdQueue* queue);
  // Indexes every listed queue afresh (after names changed in ways the
  // index cannot follow).
  void Reindex();

 private:
  struct Place {
    List::iterator at;
    std::uint64_t order;  // larger is newer, so nearer the head
    std::vector<std::string> keys;
  };
  void AddKey(LpdQueue* queue, Place& place, const std::string& key);

  List queues_;
  std::unordered_map<const Queue*, Place> places_;
  std::unordered_map<std::string, std::vector<LpdQueue*>> by_name_;
  std::uint64_t next_order_ = 0;
};

}  // namespace lumivex
