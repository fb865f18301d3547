/*
 * Keeps the listeners of each event name in one map, with one mutex guarding both the map and the
 * id counter. Listening yields an id that, together with the page's id, removes that listener
 * again.
 */
#include "core/event_listeners.h"

#include <algorithm>

namespace norvane {

bool valid_event_name(std::string_view name) {
  // all_of is true for an empty range, so the empty name needs its own refusal.
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

uint64_t EventListeners::listen(std::string event, uint64_t webview_id, uint64_t handler_id) {
  std::lock_guard lock(mutex_);
  // One counter serves all event names, so an id is not reused for another event.
  uint64_t id = next_event_id_++;
  by_event_[std::move(event)].push_back({webview_id, handler_id, id});
  return id;
}

void EventListeners::unlisten(std::string_view event, uint64_t webview_id, uint64_t event_id) {
  std::lock_guard lock(mutex_);
  auto found = by_event_.find(event);
  if (found == by_event_.end()) return;
  // Both ids must match, so a page cannot remove another page's listener by its event id.
  std::erase_if(found->second,
                [&](const Listener& l) { return l.webview_id == webview_id && l.event_id == event_id; });
}

void EventListeners::forget_webview(uint64_t webview_id) {
  std::lock_guard lock(mutex_);
  for (auto& [name, list] : by_event_)
    std::erase_if(list, [&](const Listener& l) { return l.webview_id == webview_id; });
}

std::vector<EventListeners::Listener> EventListeners::of(std::string_view event) const {
  std::lock_guard lock(mutex_);
  auto found = by_event_.find(event);
  // The caller gets a copy and can walk it without the lock while listeners come and go.
  return found == by_event_.end() ? std::vector<Listener>{} : found->second;
}

}  // namespace norvane
