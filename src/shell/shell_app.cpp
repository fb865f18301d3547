#include "shell/shell_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/helper_processes.h"
#include "core/page_delivery.h"
#include "core/web_origin.h"
#include "core/window_state.h"
#include "shell/gio_opener.h"
#include "shell/shell_window.h"
#include "shell/test_hooks.h"

namespace norvane {
namespace {

std::thread::id g_main_thread_id;

struct MainCall {
  std::function<void()> fn;
};

gboolean run_main_call(gpointer data) {
  static_cast<MainCall*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void free_main_call(gpointer data) { delete static_cast<MainCall*>(data); }

std::string uri_host(const char* uri) {
  auto parsed = uri ? parse_url(uri) : std::nullopt;
  return parsed ? parsed->host : "";
}

// How long an exit waits for WebKit's helpers: for the pages' processes, and in all.
constexpr std::chrono::milliseconds kPageProcessBudget{1500};
constexpr std::chrono::milliseconds kHelperExitBudget{3000};

// Lets the loop run until no child of ours runs the program or the deadline passes, then calls then.
void run_until_helpers_end(std::string program, std::chrono::steady_clock::time_point deadline,
                           std::function<void()> then) {
  struct Wait {
    std::string program;
    std::chrono::steady_clock::time_point deadline;
    std::function<void()> then;
  };
  auto check = +[](gpointer data) -> gboolean {
    auto* wait = static_cast<Wait*>(data);
    if (!live_children_running(wait->program).empty() && std::chrono::steady_clock::now() < wait->deadline)
      return G_SOURCE_CONTINUE;
    auto then = std::move(wait->then);
    then();
    return G_SOURCE_REMOVE;
  };
  auto* wait = new Wait{std::move(program), deadline, std::move(then)};
  if (!check(wait)) {
    delete wait;
    return;
  }
  g_timeout_add_full(G_PRIORITY_DEFAULT, 20, check, wait, +[](gpointer data) { delete static_cast<Wait*>(data); });
}

#ifdef NORVANE_TEST_HOOKS
// A fault hook: emissions of the named events fail, as when the page cannot be reached.
bool emission_fails(std::string_view event) {
  const char* names = std::getenv("NORVANE_TEST_FAIL_EMIT");
  if (!names) return false;
  std::string_view list(names);
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == event) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}
#endif

}  // namespace

std::optional<ProfilePaths> resolve_profile_paths(const std::string& identifier) {
  if (const char* profile = std::getenv("NORVANE_PROFILE_DIR"); profile && *profile) {
    std::filesystem::path root(profile);
    return ProfilePaths{root / "data" / identifier, root / "config" / identifier};
  }
  const char* data = g_get_user_data_dir();
  const char* config = g_get_user_config_dir();
  if (!data || !*data || !config || !*config) return std::nullopt;
  return ProfilePaths{std::filesystem::path(data) / identifier, std::filesystem::path(config) / identifier};
}

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           std::vector<unsigned char> body) {
  gsize length = body.size();
  auto* owned = new std::vector<unsigned char>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), length, [](gpointer data) {
    delete static_cast<std::vector<unsigned char>*>(data);
  }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(length));
  webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
  if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit takes the type for the load from the response, but a fetch sees only these headers.
  if (!content_type.empty()) soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

ShellApp::ShellApp(std::unique_ptr<AppContext> context, ProfilePaths paths)
    : context_(std::move(context)),
      paths_(std::move(paths)),
      opener_(std::make_unique<PacedOpener>(std::make_unique<GioOpener>())),
      pool_(std::max(4u, std::thread::hardware_concurrency())) {
  g_main_thread_id = std::this_thread::get_id();
  asset_server_ = std::make_unique<AssetServer>(*context_->assets, context_->config.csp);
}

ShellApp::~ShellApp() {
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
  if (loop_) g_main_loop_unref(loop_);
}

bool ShellApp::on_main_thread() { return std::this_thread::get_id() == g_main_thread_id; }

void ShellApp::run_on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_call, new MainCall{std::move(fn)},
                             free_main_call);
}

void ShellApp::register_scheme(std::string name, SchemeHandler handler) {
  schemes_.emplace_back(std::move(name), std::move(handler));
}

void ShellApp::set_window_state_file(std::filesystem::path file) {
  window_state_ = std::make_unique<WindowStateKeeper>(std::move(file));
}

std::string ShellApp::build(SetupHandler setup) {
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open the display";
  loop_ = g_main_loop_new(nullptr, FALSE);

  std::filesystem::path webview_dir = paths_.data_dir / "webview";
  std::error_code error;
  std::filesystem::create_directories(webview_dir, error);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", webview_dir.c_str(), "base-cache-directory", (webview_dir / "cache").c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  trust_test_certificate(web_context_);

  auto on_request = +[](WebKitURISchemeRequest* request, gpointer user) {
    (*static_cast<SchemeHandler*>(user))(request);
  };
  // Decompressing runs on the pool so that a large asset never holds up the event loop; the asset table is only
  // read, so any thread may serve from it.
  schemes_.emplace_back(kAssetScheme, [this](WebKitURISchemeRequest* request) {
    std::string host = uri_host(webkit_uri_scheme_request_get_uri(request));
    std::string path = webkit_uri_scheme_request_get_path(request);
    g_object_ref(request);
    pool_.post([this, request, host = std::move(host), path = std::move(path)] {
      auto response = std::make_shared<AssetResponse>(asset_server_->serve(host, path));
      run_on_main([request, response] {
        finish_scheme_request(request, response->status, response->content_type, response->headers,
                              std::move(response->body));
        g_object_unref(request);
      });
    });
  });
  schemes_.emplace_back(kIpcScheme, [this](WebKitURISchemeRequest* request) { handle_ipc(request); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (auto& [name, handler] : schemes_) {
    webkit_web_context_register_uri_scheme(web_context_, name.c_str(), on_request, &handler, nullptr);
    // Secure so the page is a secure context; CORS-enabled so WebKit lets top-level loads and fetches through.
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  return setup(*this);
}

std::string ShellApp::build_window(const WindowConfig& config) {
  if (windows_.count(config.label)) return "a window labelled " + config.label + " exists already";
  static uint64_t next_webview_id = 1;
  auto window = std::make_shared<ShellWindow>(*this, config, next_webview_id++);
  windows_[config.label] = window;
  std::optional<WindowGeometry> restored;
  if (window_state_) restored = window_state_->restored(config.label);
  window->create(web_context_, restored);
  return "";
}

std::shared_ptr<ShellWindow> ShellApp::main_window() const {
  auto found = windows_.find(kMainWindowLabel);
  return found == windows_.end() || found->second->destroyed() ? nullptr : found->second;
}

std::shared_ptr<ShellWindow> ShellApp::window_for_webview(WebKitWebView* view) const {
  for (const auto& [label, window] : windows_)
    if (view && window->web_view() == view) return window;
  return nullptr;
}

std::shared_ptr<WindowHandle> ShellApp::window(std::string_view label) {
  auto found = windows_.find(std::string(label));
  return found == windows_.end() || found->second->destroyed() ? nullptr : found->second;
}

int ShellApp::run() {
  auto on_signal = +[](gpointer data) -> gboolean {
    static_cast<ShellApp*>(data)->request_exit_without_code();
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, on_signal, this);
  g_unix_signal_add(SIGINT, on_signal, this);
  g_main_loop_run(loop_);
  return exit_code_;
}

// Exit requests always wait for the next turn of the loop, so the call that asked (close_ready) gets its answer
// before the window goes away.
void ShellApp::request_exit(int code) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_call, new MainCall{[this, code] { exit_requested(code); }},
                  free_main_call);
}

void ShellApp::request_exit_without_code() {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_call, new MainCall{[this] { exit_requested(std::nullopt); }},
                  free_main_call);
}

void ShellApp::exit_requested(std::optional<int> code) {
  if (exiting_) return;
  RunEvent event;
  event.kind = RunEvent::Kind::exit_requested;
  event.code = code;
  if (run_event_handler_) run_event_handler_(*this, event);
  if (event.prevented) return;
  shut_down(code.value_or(0));
}

void ShellApp::shut_down(int code) {
  exiting_ = true;
  exit_code_ = code;
  for (auto& [label, window] : windows_) {
    // A window that was never on screen has no place of its own yet; the last recorded one stays.
    if (window_state_ && !window->destroyed() && window->shown_at()) window_state_->record(label, window->geometry());
  }
  if (window_state_) window_state_->save();
  for (auto& [label, window] : windows_) window->destroy();
  // WebKit's network process commits the page's local storage writes up to half a second after they were made, and
  // closes IndexedDB only on its way out; WebKit's helpers die with this process. So the loop runs on until the
  // pages' processes have ended (nothing of theirs still on its way to the network process), then the web context
  // goes, which ends the network process once it has written everything out. Bounded, so a stuck helper cannot hold
  // the exit.
  auto now = std::chrono::steady_clock::now();
  auto deadline = now + kHelperExitBudget;
  run_until_helpers_end("WebKitWebProcess", now + kPageProcessBudget, [this, deadline] {
    if (web_context_) g_object_unref(web_context_);
    web_context_ = nullptr;
    run_until_helpers_end("WebKitNetworkProcess", deadline, [this] {
      if (loop_) g_main_loop_quit(loop_);
    });
  });
}

void ShellApp::window_event(ShellWindow& window, WindowEvent& event) {
  if (window_state_ && event.kind != WindowEvent::Kind::destroyed && window.shown_at())
    window_state_->record(window.label(), window.geometry());
  if (window_event_handler_) window_event_handler_(*this, window, event);
}

void ShellApp::window_destroyed(ShellWindow& window) {
  listeners().forget_webview(window.webview_id());
  // The last window going away is an exit request of its own; during shut-down it is the shut-down.
  if (!exiting_ && !main_window()) request_exit_without_code();
}

bool ShellApp::emit(std::string_view event, const Json& payload) {
  if (!valid_event_name(event)) return false;
#ifdef NORVANE_TEST_HOOKS
  if (emission_fails(event)) return false;
#endif
  std::map<uint64_t, std::vector<uint64_t>> handlers_by_page;
  for (const auto& listener : listeners().of(event)) handlers_by_page[listener.webview_id].push_back(listener.handler_id);
  for (auto& [webview_id, ids] : handlers_by_page) deliver_to_page(webview_id, event_script(event, payload, ids));
  return true;
}

void ShellApp::deliver_to_page(uint64_t webview_id, std::string script) {
  run_on_main([this, webview_id, script = std::move(script)] {
    for (const auto& [label, window] : windows_) {
      if (window->webview_id() != webview_id || !window->web_view()) continue;
      webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), gssize(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  });
}

}  // namespace norvane
