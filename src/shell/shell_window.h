// One top-level window with its webview. Requests from other threads are carried out on the main thread; GTK
// signals become WindowEvents for the shell.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/window_state.h"
#include "shell/shell_app.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace norvane {

class ShellWindow final : public WindowHandle, public std::enable_shared_from_this<ShellWindow> {
 public:
  ShellWindow(ShellApp& app, WindowConfig config, uint64_t webview_id);
  ~ShellWindow() override;

  // Main thread: creates the widgets and starts loading the page.
  void create(WebKitWebContext* context, const std::optional<WindowGeometry>& restored);

  // WindowHandle
  std::string label() const override { return config_.label; }
  bool is_minimized() override;
  std::string show() override;
  std::string unminimize() override;
  std::string set_focus() override;
  std::string minimize() override;
  std::string set_theme(std::optional<std::string> theme) override;

  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const { return view_; }
  uint64_t webview_id() const { return webview_id_; }
  WindowGeometry geometry() const { return geometry_; }
  bool destroyed() const { return window_ == nullptr; }
  void destroy();

  // For the test harness: when the window was built and first shown (steady clock).
  std::chrono::steady_clock::time_point built_at() const { return built_at_; }
  std::optional<std::chrono::steady_clock::time_point> shown_at() const { return shown_at_; }
  bool page_loaded() const { return page_loaded_; }

  // GTK signal bodies.
  bool on_delete();
  void on_destroy();
  void on_configure();
  void on_window_state(unsigned changed, unsigned state);
  void on_realize();
  void on_map();
  bool on_decide_policy(void* decision, int type);
  void on_load_changed(int event);
  void on_create(const std::string& uri);

 private:
  ShellApp& app_;
  WindowConfig config_;
  uint64_t webview_id_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WindowGeometry geometry_;
  bool iconified_ = false;
  bool page_loaded_ = false;
  std::chrono::steady_clock::time_point built_at_;
  std::optional<std::chrono::steady_clock::time_point> shown_at_;
  std::optional<std::string> theme_;  // the frame's theme; none follows the user's own
};

}  // namespace norvane
