#include "core/window_events.h"

#include "core/close.h"
#include "core/native_commands.h"
#include "core/oauth.h"
#include "core/web_origin.h"

namespace norvane {

void on_window_event(AppHandle& app, WindowHandle& window, WindowEvent& event) {
  if (window.label() != kMainWindowLabel) return;
  switch (event.kind) {
    case WindowEvent::Kind::resized:
      // A minimise arrives as a resize; the page flushes on every one while minimised.
      if (window.is_minimized()) app.emit(kPauseEvent, nullptr);
      break;
    case WindowEvent::Kind::close_requested:
      if (close_requested(app)) event.prevent_close = true;
      break;
    case WindowEvent::Kind::destroyed:
      // No page is left to take a sign-in's result.
      cancel_oauth_listener(app);
      break;
    case WindowEvent::Kind::files_dropped:
      // Window main keeps the webview's own drop handling, so files arrive as page drag-and-drop events and the
      // shell never reports a drop; a drop it does report is registered for dropped_file_read.
      register_file_drop(app, event.x, event.y, event.paths);
      break;
    case WindowEvent::Kind::other:
      break;
  }
}

void focus_main_window(AppHandle& app) {
  auto window = app.window(kMainWindowLabel);
  if (!window) return;
  window->unminimize();
  window->show();
  window->set_focus();
}

}  // namespace norvane
