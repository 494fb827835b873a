#include "printsys/cups/cups_queue_list.h"

#include <strings.h>

namespace lumivex {

// Two names equal without regard to case (in any locale) have the same key:
// ASCII letters fold to lower case; "i", "I" and every byte outside ASCII
// share one class, since some locales fold them into each other.
std::string CupsNameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == 'i' || byte == 'I')
      c = '\x80';
    else if (byte >= 'A' && byte <= 'Z')
      c = static_cast<char>(byte - 'A' + 'a');
  }
  return key;
}

CupsQueue* CupsQueueList::PushFront(std::unique_ptr<CupsQueue> queue) {
  CupsQueue* raw = queue.get();
  queues_.push_front(std::move(queue));
  places_[raw] = Place{queues_.begin(), next_order_++};
  by_name_.emplace(CupsNameKey(raw->name), raw);
  return raw;
}

std::unique_ptr<CupsQueue> CupsQueueList::Take(const Queue* queue) {
  auto place = places_.find(queue);
  if (place == places_.end()) return nullptr;
  std::unique_ptr<CupsQueue> owned = std::move(*place->second.at);
  queues_.erase(place->second.at);
  places_.erase(place);
  auto [first, last] = by_name_.equal_range(CupsNameKey(owned->name));
  for (auto it = first; it != last; ++it) {
    if (it->second == owned.get()) {
      by_name_.erase(it);
      break;
    }
  }
  return owned;
}

void CupsQueueList::Clear() {
  by_name_.clear();
  places_.clear();
  // One record at a time, so that a record's release never meets a list
  // half torn down.
  while (!queues_.empty()) queues_.pop_front();
}

bool CupsQueueList::Contains(const Queue* queue) const { return places_.count(queue) != 0; }

CupsQueue* CupsQueueList::Next(const Queue* queue) const {
  auto place = places_.find(queue);
  if (place == places_.end()) return nullptr;
  auto next = std::next(place->second.at);
  return next == queues_.end() ? nullptr : next->get();
}

CupsQueue* CupsQueueList::Find(std::string_view name) const {
  std::string wanted(name);
  CupsQueue* best = nullptr;
  std::uint64_t best_order = 0;
  auto [first, last] = by_name_.equal_range(CupsNameKey(name));
  for (auto it = first; it != last; ++it) {
    CupsQueue* candidate = it->second;
    if (strcasecmp(candidate->name.c_str(), wanted.c_str()) != 0) continue;
    std::uint64_t order = places_.at(candidate).order;
    if (!best || order > best_order) {
      best = candidate;
      best_order = order;
    }
  }
  return best;
}

}  // namespace lumivex
