// The window shell: our own small layer over GTK 3 and WebKitGTK 4.1. It owns the event loop, the web context with
// its custom schemes, the windows, the task pool, event emission and exit requests, and implements AppHandle for
// everything above it. GTK and WebKit objects are touched on the main thread only; members that may be called
// from other threads hand their work to the main context.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/app_context.h"
#include "core/app_handle.h"
#include "core/asset_server.h"
#include "core/close.h"
#include "core/dispatcher.h"
#include "core/window_events.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GMainLoop GMainLoop;

namespace norvane {

class ShellWindow;
class WindowStateKeeper;

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool visible = true;
  bool native_file_drop = false;
  std::function<bool(const std::string& address)> on_navigation;  // true lets the page navigate
  std::function<void(const std::string& address)> on_new_window;  // the window itself is always refused
};

// The data folder, the configuration folder and the folder of the webview's own storage.
struct ProfilePaths {
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;
};

// $XDG_DATA_HOME/<identifier> and $XDG_CONFIG_HOME/<identifier>; NORVANE_PROFILE_DIR points both elsewhere.
std::optional<ProfilePaths> resolve_profile_paths(const std::string& identifier);

// Finishes a custom-scheme request; call on the main thread exactly once.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           std::vector<unsigned char> body);

class ShellApp final : public AppHandle {
 public:
  using SchemeHandler = std::function<void(WebKitURISchemeRequest*)>;
  using WindowEventHandler = std::function<void(AppHandle&, WindowHandle&, WindowEvent&)>;
  using RunEventHandler = std::function<void(AppHandle&, RunEvent&)>;
  using SetupHandler = std::function<std::string(ShellApp&)>;  // "" or the error

  ShellApp(std::unique_ptr<AppContext> context, ProfilePaths paths);
  ~ShellApp() override;

  // Before build(): what the shell is to carry.
  void register_scheme(std::string name, SchemeHandler handler);
  void set_command_table(const CommandTable* table) { commands_ = table; }
  void on_window_event(WindowEventHandler handler) { window_event_handler_ = std::move(handler); }
  void on_run_event(RunEventHandler handler) { run_event_handler_ = std::move(handler); }
  void set_window_state_file(std::filesystem::path file);

  // Creates the web context and runs setup; "" or the error.
  std::string build(SetupHandler setup);
  // Runs the event loop until an exit passes; answers its code.
  int run();

  // Main thread only.
  std::string build_window(const WindowConfig& config);
  std::shared_ptr<ShellWindow> main_window() const;
  std::shared_ptr<ShellWindow> window_for_webview(WebKitWebView* view) const;
  const ProfilePaths& paths() const { return paths_; }
  const AppContext& context() const { return *context_; }
  WebKitWebContext* web_context() const { return web_context_; }

  // From any thread: runs fn on the main thread (at once when already there).
  static void run_on_main(std::function<void()> fn);
  static bool on_main_thread();

  // AppHandle
  bool emit(std::string_view event, const Json& payload) override;
  void request_exit(int code) override;
  std::shared_ptr<WindowHandle> window(std::string_view label) override;
  ExternalOpener& opener() override { return *opener_; }
  TaskPool& pool() override { return pool_; }
  BlockingPool& blocking_pool() override { return blocking_pool_; }
  TaskPool& serial_pool() override { return serial_pool_; }

  // A request without a code: a signal, or the last window going away.
  void request_exit_without_code();

  // The window shell's part of every window's life; called by ShellWindow on the main thread.
  void window_event(ShellWindow& window, WindowEvent& event);
  void window_destroyed(ShellWindow& window);
  void handle_ipc(WebKitURISchemeRequest* request);
  void deliver_to_page(uint64_t webview_id, std::string script);

 private:
  void exit_requested(std::optional<int> code);
  void shut_down(int code);

  std::unique_ptr<AppContext> context_;
  ProfilePaths paths_;
  std::unique_ptr<AssetServer> asset_server_;
  std::unique_ptr<ExternalOpener> opener_;
  std::unique_ptr<WindowStateKeeper> window_state_;
  TaskPool pool_;
  BlockingPool blocking_pool_;
  TaskPool serial_pool_{1};
  const CommandTable* commands_ = nullptr;
  WindowEventHandler window_event_handler_;
  RunEventHandler run_event_handler_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::shared_ptr<ShellWindow>> windows_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool exiting_ = false;
};

}  // namespace norvane
