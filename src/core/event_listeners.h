// Which pages listen to which native events. A page registers a handler id per event name with
// "plugin:event|listen"; an emission goes to every handler registered for its name. A page that reloads or goes
// away loses its listeners.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// Letters, digits, "-", "/", ":" and "_" only.
bool valid_event_name(std::string_view name);

class EventListeners {
 public:
  struct Listener {
    uint64_t webview_id;
    uint64_t handler_id;
    uint64_t event_id;
  };

  uint64_t listen(std::string event, uint64_t webview_id, uint64_t handler_id);
  void unlisten(std::string_view event, uint64_t webview_id, uint64_t event_id);
  void forget_webview(uint64_t webview_id);
  std::vector<Listener> of(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  uint64_t next_event_id_ = 1;
  std::map<std::string, std::vector<Listener>, std::less<>> by_event_;
};

}  // namespace norvane
