/*
 * Drives the main window from requests read off a socket, on the GLib main loop. read_next queues
 * one asynchronous read, line_read parses the line and passes it to handle, reply writes the
 * answer, and the next read is queued after that. An eval answers later, from its own callback, so
 * its reply can follow those to newer requests and the id is what pairs them. Two further
 * functions adjust a web context and a web view from environment variables. Without
 * NORVANE_TEST_HOOKS the three entry points are empty, so callers compile unchanged.
 */
#include "shell/test_hooks.h"

#ifdef NORVANE_TEST_HOOKS

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "core/invocation.h"
#include "shell/shell_app.h"
#include "shell/shell_window.h"

namespace norvane {
namespace {

// Travels as raw user data through pending reads and evaluations, so it has to stay allocated
// while either can still call back. The app pointer is borrowed.
struct Hook {
  ShellApp* app;
  GSocketConnection* connection;
  GDataInputStream* input;
};

// A steady time has no calendar meaning, so its age is measured on the steady clock and taken off
// the current system time: a point 250 ms old when the system clock reads 10000 ms gives 9750.
// Both clocks are read afresh on each call, so the same point can come out slightly different.
double epoch_ms(std::chrono::steady_clock::time_point at) {
  auto now_steady = std::chrono::steady_clock::now();
  auto now_system = std::chrono::system_clock::now();
  auto system_at = now_system - std::chrono::duration_cast<std::chrono::system_clock::duration>(now_steady - at);
  return std::chrono::duration<double, std::milli>(system_at.time_since_epoch()).count();
}

void reply(Hook* hook, Json message) {
  // No indent keeps the message on one line, which the line-based protocol needs. Non-ASCII text
  // is escaped, and invalid UTF-8 is replaced instead of making dump throw.
  std::string line = message.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(hook->connection));
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

Json window_state(ShellWindow& window) {
  GtkWindow* gtk = window.gtk_window();
  Json state = {{"exists", gtk != nullptr}};
  // The calls below need a live widget, so without one the answer holds just "exists": false.
  if (!gtk) return state;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(gtk, &width, &height);
  gtk_window_get_position(gtk, &x, &y);
  state["visible"] = bool(gtk_widget_get_visible(GTK_WIDGET(gtk)));
  state["mapped"] = bool(gtk_widget_get_mapped(GTK_WIDGET(gtk)));
  state["minimized"] = window.is_minimized();
  state["focused"] = bool(gtk_window_is_active(gtk));
  state["width"] = width;
  state["height"] = height;
  state["x"] = x;
  state["y"] = y;
  state["pageLoaded"] = window.page_loaded();
  state["builtAtMs"] = epoch_ms(window.built_at());
  state["shownAtMs"] = window.shown_at() ? Json(epoch_ms(*window.shown_at())) : Json(nullptr);
  return state;
}

void read_next(Hook* hook);

void handle(Hook* hook, Json request) {
  // Echoed back as whatever JSON type the caller sent, or null when it sent none.
  Json id = request.value("id", Json(nullptr));
  std::string op = request.value("op", "");
  auto window = hook->app->main_window();
  auto ok = [&](Json value = nullptr) { reply(hook, {{"id", id}, {"ok", true}, {"value", value}}); };
  auto fail = [&](const std::string& error) { reply(hook, {{"id", id}, {"ok", false}, {"error", error}}); };
  if (op == "exit") {
    // Answered before the exit is requested, so the reply is written before shutdown can begin.
    // This op also comes ahead of the window check and works with no main window.
    ok();
    if (request.contains("code")) hook->app->request_exit(request["code"].get<int>());
    else hook->app->request_exit_without_code();
    return;
  }
  if (!window) return fail("window main does not exist");
  GtkWindow* gtk = window->gtk_window();
  if (op == "state") return ok(window_state(*window));
  if (op == "close") {
    gtk_window_close(gtk);
    return ok();
  }
  if (op == "minimize") {
    gtk_window_iconify(gtk);
    return ok();
  }
  if (op == "unminimize") {
    gtk_window_deiconify(gtk);
    return ok();
  }
  if (op == "move") {
    gtk_window_move(gtk, request.value("x", 0), request.value("y", 0));
    return ok();
  }
  if (op == "resize") {
    gtk_window_resize(gtk, request.value("width", 800), request.value("height", 600));
    return ok();
  }
  if (op == "reload") {
    webkit_web_view_reload(window->web_view());
    return ok();
  }
  // WebKit takes a function body here, so the script becomes an inner async function whose result
  // is awaited and returned as JSON text. For "return 1 + 1" the page hands back the string "2",
  // which is parsed to the number 2. An undefined result is no string and is answered as null.
  if (op == "eval") {
    // The page stringifies the result itself: a value handed back to this process loses its key order.
    std::string script = "const result = await (async () => {\n" + request.value("script", "") +
                         "\n})();\nreturn result === undefined ? undefined : JSON.stringify(result);";
    // Outlives handle, whose locals are gone by the time the script finishes; the callback deletes
    // it on success and failure alike.
    struct Pending {
      Hook* hook;
      Json id;
    };
    webkit_web_view_call_async_javascript_function(
        window->web_view(), script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            reply(pending->hook, {{"id", pending->id}, {"ok", false}, {"error", error ? error->message : "failed"}});
            g_clear_error(&error);
          } else {
            gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
            Json parsed = text ? Json::parse(text, nullptr, false) : Json(nullptr);
            g_free(text);
            reply(pending->hook, {{"id", pending->id}, {"ok", true}, {"value", parsed}});
            g_object_unref(value);
          }
          delete pending;
        },
        new Pending{hook, id});
    return;
  }
  fail("unknown op " + op);
}

void line_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* hook = static_cast<Hook*>(data);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  if (!line) return;  // the harness went away; the program goes on
  // Malformed text parses to a discarded value instead of throwing. That value, like JSON that is
  // not an object, gets no reply, and reading goes on with the next line.
  auto request = Json::parse(line, nullptr, false);
  g_free(line);
  if (request.is_object()) handle(hook, std::move(request));
  read_next(hook);
}

// Called again only after handle has returned, so one read at a time is outstanding, as the stream
// requires.
void read_next(Hook* hook) {
  g_data_input_stream_read_line_async(hook->input, G_PRIORITY_DEFAULT, nullptr, line_read, hook);
}

}  // namespace

// The connection is made synchronously, so the socket must already be listening; if it is not, the
// app runs on without the hook. The read queued at the end completes only once the main loop runs.
void start_test_hooks(ShellApp& app) {
  const char* path = std::getenv("NORVANE_TEST_SOCKET");
  if (!path || !*path) return;
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  g_object_unref(address);
  g_object_unref(client);
  if (!connection) return;
  auto* hook = new Hook{&app, connection, g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)))};
  read_next(hook);
}

void trust_test_certificate(WebKitWebContext* context) {
  const char* file = std::getenv("NORVANE_TEST_TRUST_CERT");
  if (!file || !*file) return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(file, &error);
  if (!certificate) {
    g_printerr("test certificate not loaded: %s\n", error->message);
    g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, "127.0.0.1");
  g_object_unref(certificate);
}

// The variable is looked at twice: here, to decide whether the page's choosers are taken over at
// all, and again for each request, whose answer follows the value at that moment.
void answer_test_file_choosers(WebKitWebView* view) {
  const char* answer = std::getenv("NORVANE_TEST_OPEN_FILES");
  if (!answer || !*answer) return;
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) -> gboolean {
                     const char* files = std::getenv("NORVANE_TEST_OPEN_FILES");
                     if (!files || std::string_view(files) == "cancel") {
                       webkit_file_chooser_request_cancel(request);
                       return TRUE;
                     }
                     // "/a.txt:/b.txt" selects two files, so a path that itself contains a colon
                     // cannot be given. Returning TRUE keeps WebKit from opening its own dialog.
                     gchar** paths = g_strsplit(files, ":", -1);
                     webkit_file_chooser_request_select_files(request, paths);
                     g_strfreev(paths);
                     return TRUE;
                   }),
                   nullptr);
}

}  // namespace norvane

#else

namespace norvane {
void start_test_hooks(ShellApp&) {}
void trust_test_certificate(WebKitWebContext*) {}
void answer_test_file_choosers(WebKitWebView*) {}
}  // namespace norvane

#endif
