// What window main reports and how the host answers: a minimise asks the page to flush ("qb://pause"), a close
// request starts the hand-shake, and every other event is ignored.
#pragma once

#include <string>
#include <vector>

#include "core/app_handle.h"

namespace norvane {

struct WindowEvent {
  enum class Kind { resized, close_requested, destroyed, files_dropped, other };
  Kind kind = Kind::other;
  bool prevent_close = false;  // set by the handler for close_requested
  double x = 0, y = 0;         // files_dropped
  std::vector<std::string> paths;
};

void on_window_event(AppHandle& app, WindowHandle& window, WindowEvent& event);

// Restores window main from minimised, shows it and gives it the keyboard focus; each failure ignored. A second
// start and a finished browser sign-in both bring the window forward this way.
void focus_main_window(AppHandle& app);

}  // namespace norvane
