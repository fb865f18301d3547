/*
 * Builds a GTK toplevel around a WebKit view and carries traffic both ways between them and
 * ShellApp. Requests go down to GTK on the main thread; signals come back through small lambdas
 * into the on_... methods, which keep geometry_ and iconified_ current and pass WindowEvents to
 * the app. Nothing can be shown until create() has made the widgets, and on_destroy() clears
 * window_ and view_, so requests test window_ when they run. A close by the user goes through
 * on_delete() and then on_destroy(), while destroy() goes straight to the latter.
 */
#include "shell/shell_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdlib>
#include <cstring>

#include "shell/test_hooks.h"

namespace norvane {
namespace {

// The signals carry the object as a bare pointer, so data has to be the ShellWindow given at
// connect time, and that object must outlive its widgets.
ShellWindow* self(gpointer data) { return static_cast<ShellWindow*>(data); }

// The storage features of this webview that the data worker needs (the origin-private file system).
void enable_storage_features(WebKitSettings* settings) {
  // The list is ours to release, but its entries are borrowed from it, so it is freed after the
  // loop. Matching by identifier means that a name this WebKit does not know is passed over
  // without an error.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const char* id = webkit_feature_get_identifier(feature);
    if (!std::strcmp(id, "FileSystem") || !std::strcmp(id, "AccessHandle") || !std::strcmp(id, "StorageAPI") ||
        !std::strcmp(id, "StorageAPIEstimate") || !std::strcmp(id, "FileSystemWritableStream"))
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
}

// The theme of the window's own frame. GTK's process-wide dark preference is never changed: the webview reads it
// as the system's colour scheme, so the application's "system" theme must keep seeing the user's own setting. The
// frame is given its variant directly (the window manager reads it); with no theme it follows the user's setting.
void apply_frame_theme(GtkWidget* window, const std::optional<std::string>& theme) {
#ifdef GDK_WINDOWING_X11
  // Before the widget is realised there is no GdkWindow and the call does nothing; on_realize()
  // repeats it with the stored theme. On Wayland the next test ends it, because the X11 call below
  // needs an X11 window.
  GdkWindow* gdk_window = window ? gtk_widget_get_window(window) : nullptr;
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  std::string variant;
  // A given theme wins, so "light" is set even when the user prefers dark. With no theme a dark
  // preference gives "dark"; otherwise variant stays empty, is passed on as null, and the hint is
  // taken off the window.
  if (theme) {
    variant = *theme;
  } else if (GtkSettings* settings = gtk_settings_get_default()) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    if (dark) variant = "dark";
  }
  gdk_x11_window_set_theme_variant(gdk_window, variant.empty() ? nullptr : const_cast<char*>(variant.c_str()));
#else
  (void)window;
  (void)theme;
#endif
}

GtkWidget* create_refused(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // window.open and links with a new-window target: the address goes to the opener, the window is refused.
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // The address is reported first; the null returned afterwards tells WebKit that no view was made
  // for it.
  self(data)->on_create(request ? webkit_uri_request_get_uri(request) : "");
  return nullptr;
}

}  // namespace

// Makes no widgets: until create() runs, window_ is null and show() or minimize() have no effect.
// The object must be held by a shared_ptr, because those methods call shared_from_this().
ShellWindow::ShellWindow(ShellApp& app, WindowConfig config, uint64_t webview_id)
    : app_(app), config_(std::move(config)), webview_id_(webview_id) {}

ShellWindow::~ShellWindow() = default;

GtkWindow* ShellWindow::gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

// The order matters. Settings and scripts are ready before the view is made, the geometry is set
// before the first show, and the signals are connected before loading and showing, so that the
// first navigation, realize and map reach their handlers. Call it once per object, since a second
// call would overwrite window_ and view_.
void ShellWindow::create(WebKitWebContext* context, const std::optional<WindowGeometry>& restored) {
  WebKitSettings* settings = webkit_settings_new();
  enable_storage_features(settings);
  // Scripts may not open windows without a user gesture; requests that come with one are still
  // refused in on_decide_policy() or create_refused().
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
#ifdef NORVANE_TEST_HOOKS
  // The end-to-end harness may watch the page from its first byte on.
  if (const char* script = std::getenv("NORVANE_TEST_INIT_SCRIPT"); script && *script) {
    // With null for both address lists the script is not limited to particular pages. The content
    // manager keeps its own reference, so ours is dropped right after adding it.
    WebKitUserScript* user_script =
        webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
#endif
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                       "user-content-manager", content, nullptr));
  // The view holds its own references to both objects, so these are no longer needed.
  g_object_unref(settings);
  g_object_unref(content);
  answer_test_file_choosers(view_);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config_.title.c_str());
  geometry_.width = config_.width;
  geometry_.height = config_.height;
  // One limit above zero is enough to set the hint, so a configured minimum of 400 by 0 still
  // bounds the width.
  if (config_.min_width > 0 || config_.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config_.min_width;
    hints.min_height = config_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // A saved geometry replaces the configured size but may not go below the present minimum: a
  // stored width of 500 with a min_width of 640 becomes 640. No upper limit is applied.
  if (restored) {
    geometry_ = *restored;
    geometry_.width = std::max(geometry_.width, config_.min_width);
    geometry_.height = std::max(geometry_.height, config_.min_height);
  }
  // This is also the size the window returns to after leaving the maximised or fullscreen state
  // requested below.
  gtk_window_set_default_size(GTK_WINDOW(window_), geometry_.width, geometry_.height);
  if (geometry_.has_position) gtk_window_move(GTK_WINDOW(window_), geometry_.x, geometry_.y);
  gtk_window_set_decorated(GTK_WINDOW(window_), geometry_.decorated);
  if (geometry_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (geometry_.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean { return self(data)->on_delete(); }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { self(data)->on_destroy(); }),
                   this);
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     // FALSE lets GTK's own handler run as well; it needs the configure event to
                     // lay out the window's contents.
                     self(data)->on_configure();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     self(data)->on_window_state(event->changed_mask, event->new_window_state);
                     return FALSE;
                   }),
                   this);
  // The frame's variant is a property of the X window, which exists only once the widget is realised.
  g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer data) { self(data)->on_realize(); }),
                   this);
  g_signal_connect(window_, "map-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     self(data)->on_map();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) -> gboolean { return self(data)->on_decide_policy(decision, type); }),
                   this);
  g_signal_connect(view_, "create", G_CALLBACK(create_refused), this);
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     self(data)->on_load_changed(event);
                   }),
                   this);

  built_at_ = std::chrono::steady_clock::now();
  // Loading starts even when the window stays hidden, so the page can be ready before show() is
  // called. This first address also passes through on_decide_policy(), so on_navigation has to
  // accept config_.url.
  webkit_web_view_load_uri(view_, config_.url.c_str());
  if (config_.visible) gtk_widget_show(window_);
}

// Raises no delete-event, so a close_requested handler cannot hold it back. on_destroy() runs
// inside this call and clears window_, after which a repeat does nothing.
void ShellWindow::destroy() {
  if (window_) gtk_widget_destroy(window_);
}

bool ShellWindow::is_minimized() { return iconified_; }

// The captured pointer keeps the object alive until the main thread gets to the request, and
// window_ is tested there because the window may be destroyed in between. The empty answer means
// that the request was accepted, not that it has been carried out. The other requests below follow
// the same pattern.
std::string ShellWindow::show() {
  auto keep = shared_from_this();
  ShellApp::run_on_main([keep] {
    if (keep->window_) gtk_widget_show(keep->window_);
  });
  return "";
}

std::string ShellWindow::unminimize() {
  auto keep = shared_from_this();
  ShellApp::run_on_main([keep] {
    if (keep->window_) gtk_window_deiconify(GTK_WINDOW(keep->window_));
  });
  return "";
}

std::string ShellWindow::set_focus() {
  auto keep = shared_from_this();
  ShellApp::run_on_main([keep] {
    // Focusing a hidden or minimised window does nothing, as on other desktops.
    if (keep->window_ && gtk_widget_get_visible(keep->window_) && !keep->iconified_)
      gtk_window_present(GTK_WINDOW(keep->window_));
  });
  return "";
}

std::string ShellWindow::minimize() {
  auto keep = shared_from_this();
  ShellApp::run_on_main([keep] {
    if (keep->window_) gtk_window_iconify(GTK_WINDOW(keep->window_));
  });
  return "";
}

std::string ShellWindow::set_theme(std::optional<std::string> theme) {
  auto keep = shared_from_this();
  ShellApp::run_on_main([keep, theme] {
    // Stored even when the frame cannot take it yet, so that on_realize() can apply it later.
    keep->theme_ = theme;
    apply_frame_theme(keep->window_, theme);
  });
  return "";
}

// The answer goes back to GTK: true keeps the window open, false lets GTK destroy it, which leads
// to on_destroy().
bool ShellWindow::on_delete() {
  WindowEvent event;
  event.kind = WindowEvent::Kind::close_requested;
  app_.window_event(*this, event);
  return event.prevent_close;
}

// The event is sent while window_ is still set, so gtk_window() still answers during the handler.
// The pointers are cleared before window_destroyed(), so destroyed() is true by then. Nothing of
// this object is used after that call, which leaves the app free to let go of its shared pointer
// there.
void ShellWindow::on_destroy() {
  WindowEvent event;
  event.kind = WindowEvent::Kind::destroyed;
  app_.window_event(*this, event);
  window_ = nullptr;
  view_ = nullptr;
  app_.window_destroyed(*this);
}

void ShellWindow::on_configure() {
  // geometry_ holds the size to return to, so sizes reported in these states are ignored. A 1000
  // by 700 window flagged as maximised keeps 1000 by 700, whatever size the screen gives it.
  if (!window_ || iconified_ || geometry_.maximized || geometry_.fullscreen) return;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  // Compared before the old size is overwritten. A plain move gives false: the position is stored
  // below, but no resized event is sent.
  bool resized = width != geometry_.width || height != geometry_.height;
  geometry_.width = width;
  geometry_.height = height;
  // The position of a hidden window is not taken over; x, y and has_position keep their earlier
  // values.
  if (gtk_widget_get_visible(window_)) {
    geometry_.x = x;
    geometry_.y = y;
    geometry_.has_position = true;
  }
  geometry_.decorated = gtk_window_get_decorated(GTK_WINDOW(window_));
  if (resized) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::resized;
    app_.window_event(*this, event);
  }
}

void ShellWindow::on_window_state(unsigned changed, unsigned state) {
  // changed says which bits of state are news. When the iconified bit alone changed, the maximised
  // and fullscreen flags stay as they were.
  if (changed & GDK_WINDOW_STATE_MAXIMIZED) geometry_.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  if (changed & GDK_WINDOW_STATE_FULLSCREEN) geometry_.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  if (changed & GDK_WINDOW_STATE_ICONIFIED) {
    // Set before the event goes out, so a handler that asks is_minimized() gets true. Coming back
    // from the minimised state clears it without an event.
    iconified_ = state & GDK_WINDOW_STATE_ICONIFIED;
    // X reports a minimise as a state change, not a resize; the handler sees it as the resize it is elsewhere.
    if (iconified_) {
      WindowEvent event;
      event.kind = WindowEvent::Kind::resized;
      app_.window_event(*this, event);
    }
  }
}

void ShellWindow::on_realize() { apply_frame_theme(window_, theme_); }

// A window can be mapped again after being hidden or minimised; the first time is the one kept.
void ShellWindow::on_map() {
  if (!shown_at_) shown_at_ = std::chrono::steady_clock::now();
}

// True means that the decision was settled here, false leaves it to WebKit's default. Decisions
// about responses take the second way.
bool ShellWindow::on_decide_policy(void* decision_ptr, int type) {
  auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = request ? webkit_uri_request_get_uri(request) : "";
  // Refused whether or not a callback is set; the callback just learns the address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (config_.on_new_window) config_.on_new_window(uri);
    webkit_policy_decision_ignore(decision);
    return true;
  }
  // Without on_navigation the page may go anywhere. When the callback says no, the load is dropped
  // and the current page stays.
  if (config_.on_navigation && !config_.on_navigation(uri)) {
    webkit_policy_decision_ignore(decision);
    return true;
  }
  return false;
}

void ShellWindow::on_create(const std::string& uri) {
  if (config_.on_new_window) config_.on_new_window(uri);
}

// Listeners are dropped at commit and not at the start of a load, because until then the old page
// is still in place, and it stays there if the navigation is refused.
void ShellWindow::on_load_changed(int event) {
  // A new document starts with no listeners: the old page's handlers are gone.
  if (event == WEBKIT_LOAD_COMMITTED) app_.listeners().forget_webview(webview_id_);
  // Remains true through later loads: it tells that a load has finished once, not that none is
  // running now.
  if (event == WEBKIT_LOAD_FINISHED) page_loaded_ = true;
}

}  // namespace norvane
