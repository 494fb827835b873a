#include "printsys/lpd/lpd_queue_list.h"

#include "printsys/printcap/printcap.h"
#include "printsys/queue_name_key.h"

namespace lumivex {

LpdQueue* LpdQueueList::PushFront(std::unique_ptr<LpdQueue> queue) {
  LpdQueue* raw = queue.get();
  queues_.push_front(std::move(queue));
  places_[raw] = Place{queues_.begin(), next_order_++, 0, {}};
  IndexNames(raw);
  return raw;
}

// Keys of names the queue no longer has may stay behind until the next
// Reindex: a lookup only takes what is still listed and still answers.
std::unique_ptr<LpdQueue> LpdQueueList::Take(const LpdQueue* queue) {
  auto place = places_.find(queue);
  if (place == places_.end()) return nullptr;
  std::unique_ptr<LpdQueue> owned = std::move(*place->second.at);
  queues_.erase(place->second.at);
  places_.erase(place);
  return owned;
}

void LpdQueueList::Clear() {
  by_name_.clear();
  places_.clear();
  queues_.clear();
}

bool LpdQueueList::Contains(const Queue* queue) const { return places_.count(queue) != 0; }

LpdQueue* LpdQueueList::Next(const Queue* queue) const {
  auto place = places_.find(queue);
  if (place == places_.end()) return nullptr;
  auto next = std::next(place->second.at);
  return next == queues_.end() ? nullptr : next->get();
}

void LpdQueueList::AddKey(LpdQueue* queue, std::string_view name) {
  std::string key = QueueNameKey(name);
  auto [first, last] = by_name_.equal_range(key);
  for (auto it = first; it != last; ++it)
    if (it->second == queue) return;
  by_name_.emplace(std::move(key), queue);
}

void LpdQueueList::IndexNames(LpdQueue* queue) {
  auto found = places_.find(queue);
  if (found == places_.end()) return;
  Place& place = found->second;
  if (place.indexed_name != queue->name) {
    AddKey(queue, queue->name);
    place.indexed_name = queue->name;
  }
  if (!queue->entry) return;
  // Names are only ever appended while a file is read; other edits make the
  // caller reindex everything.
  const std::vector<std::string>& names = queue->entry->names;
  for (size_t i = place.indexed_names; i < names.size(); ++i) {
    AddKey(queue, names[i]);
    // LPRng lets "name@host" answer to "name" when the host is this one.
    if (size_t at = names[i].find('@'); at != std::string::npos)
      AddKey(queue, std::string_view(names[i]).substr(0, at));
  }
  place.indexed_names = names.size();
}

void LpdQueueList::Reindex() {
  by_name_.clear();
  for (auto& [queue, place] : places_) {
    place.indexed_names = 0;
    place.indexed_name.clear();
  }
  for (auto& queue : queues_) IndexNames(queue.get());
}

void LpdQueueList::Forget(LpdQueue* queue) {
  if (auto found = places_.find(queue); found != places_.end()) found->second.indexed_names = 0;
}

LpdQueue* LpdQueueList::Find(std::string_view name,
                             const std::function<bool(LpdQueue*)>& answers) const {
  LpdQueue* best = nullptr;
  std::uint64_t best_order = 0;
  auto look = [&](std::string_view part) {
    auto [first, last] = by_name_.equal_range(QueueNameKey(part));
    for (auto it = first; it != last; ++it) {
      auto place = places_.find(it->second);
      if (place == places_.end() || (best && place->second.order <= best_order)) continue;
      if (!answers(it->second)) continue;
      best = it->second;
      best_order = place->second.order;
    }
  };
  look(name);
  if (size_t at = name.find('@'); at != std::string_view::npos) look(name.substr(0, at));
  return best;
}

}  // namespace lumivex
