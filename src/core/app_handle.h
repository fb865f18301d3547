// The application object as commands, handlers and states see it. The window shell (shell/) implements it over
// GTK; unit tests implement it with fakes. Every member may be called from any thread unless it says otherwise.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/event_listeners.h"
#include "core/invocation.h"
#include "core/link_policy.h"
#include "core/managed_states.h"
#include "core/task_pool.h"

namespace norvane {

// One window as the handlers see it; requests are carried out on the event-loop thread.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual std::string label() const = 0;
  virtual bool is_minimized() = 0;
  // Each answers "" or the failure's text.
  virtual std::string show() = 0;
  virtual std::string unminimize() = 0;
  virtual std::string set_focus() = 0;
  virtual std::string minimize() = 0;
  virtual std::string set_theme(std::optional<std::string> theme) = 0;  // "light", "dark" or the system's
};

class AppHandle : public std::enable_shared_from_this<AppHandle> {
 public:
  virtual ~AppHandle() = default;

  ManagedStates& states() { return states_; }
  EventListeners& listeners() { return listeners_; }

  // Sends the event with its payload to every listener; false when it could not be sent.
  virtual bool emit(std::string_view event, const Json& payload) = 0;
  // Asks the event loop to exit with the code; the exit passes on_exit_requested first.
  virtual void request_exit(int code) = 0;
  virtual std::shared_ptr<WindowHandle> window(std::string_view label) = 0;
  virtual ExternalOpener& opener() = 0;
  virtual TaskPool& pool() = 0;
  virtual BlockingPool& blocking_pool() = 0;
  // One thread, in call order: for work that waits and must keep its order (the keyring's calls).
  virtual TaskPool& serial_pool() = 0;

 private:
  ManagedStates states_;
  EventListeners listeners_;
};

}  // namespace norvane
