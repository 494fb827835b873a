#include "printsys/lpd/lpd_queue_list.h"

#include <algorithm>

#include "printsys/printcap/printcap.h"

namespace lumivex {

namespace {

// A coarse form of a name: two names equal without regard to case (in any
// locale) have the same key. ASCII letters fold to lower case; "i", "I" and
// every byte outside ASCII share one class, since some locales fold them
// into each other.
std::string Key(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == 'i' || byte == 'I')
      c = '\x80';
    else if (byte >= 'A' && byte <= 'Z')
      c = static_cast<char>(byte - 'A' + 'a');
  }
  return key;
}

}  // namespace

LpdQueue* LpdQueueList::PushFront(std::unique_ptr<LpdQueue> queue) {
  LpdQueue* raw = queue.get();
  queues_.push_front(std::move(queue));
  places_[raw] = Place{queues_.begin(), next_order_++, {}};
  IndexNames(raw);
  return raw;
}

std::unique_ptr<LpdQueue> LpdQueueList::Take(const LpdQueue* queue) {
  auto place = places_.find(queue);
  if (place == places_.end()) return nullptr;
  for (const std::string& key : place->second.keys) {
    auto bucket = by_name_.find(key);
    if (bucket == by_name_.end()) continue;
    std::erase(bucket->second, queue);
    if (bucket->second.empty()) by_name_.erase(bucket);
  }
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

void LpdQueueList::AddKey(LpdQueue* queue, Place& place, const std::string& key) {
  if (std::find(place.keys.begin(), place.keys.end(), key) != place.keys.end()) return;
  place.keys.push_back(key);
  by_name_[key].push_back(queue);
}

void LpdQueueList::IndexNames(LpdQueue* queue) {
  auto found = places_.find(queue);
  if (found == places_.end()) return;
  Place& place = found->second;
  AddKey(queue, place, Key(queue->name));
  if (!queue->entry) return;
  for (const std::string& name : queue->entry->names) {
    AddKey(queue, place, Key(name));
    // LPRng lets "name@host" answer to "name" when the host is this one.
    if (size_t at = name.find('@'); at != std::string::npos) AddKey(queue, place, Key(name.substr(0, at)));
  }
}

void LpdQueueList::Reindex() {
  by_name_.clear();
  for (auto& [queue, place] : places_) place.keys.clear();
  for (auto& queue : queues_) IndexNames(queue.get());
}

std::vector<LpdQueue*> LpdQueueList::Candidates(const std::string& name) {
  std::vector<LpdQueue*> found;
  auto collect = [&](const std::string& key) {
    auto bucket = by_name_.find(key);
    if (bucket != by_name_.end()) found.insert(found.end(), bucket->second.begin(), bucket->second.end());
  };
  collect(Key(name));
  if (size_t at = name.find('@'); at != std::string::npos) collect(Key(name.substr(0, at)));
  std::sort(found.begin(), found.end(), [this](const LpdQueue* a, const LpdQueue* b) {
    return places_.at(a).order > places_.at(b).order;
  });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace lumivex
