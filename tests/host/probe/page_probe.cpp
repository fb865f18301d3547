// A GTK module for the host tests: GTK loads it into any GTK program named in GTK_MODULES, the run build of norvane
// included, which carries no test hook. It connects to the unix socket NORVANE_PROBE_SOCKET and answers one JSON
// line per request, in the test hook's form:
//   {"id": 1, "op": "eval", "script": "return document.title"}  -> {"id": 1, "ok": true, "value": "Norvane"}
//   {"id": 2, "op": "state"}                                    -> {"id": 2, "ok": true, "value": {"pageLoaded": true}}
//   {"id": 3, "op": "frame-script", "script": "..."}            -> {"id": 3, "ok": true, "value": null}
// eval runs the script as an async function body in the page of the first window that holds a webview;
// frame-script adds it as a user script that runs at the end of every document loaded from then on, frames included
// (sandboxed ones too, where the page's own script cannot reach).
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

GSocketConnection* g_connection = nullptr;
GDataInputStream* g_input = nullptr;

void reply(const Json& message) {
  std::string line = message.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
  g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(g_connection)), line.data(), line.size(),
                            nullptr, nullptr, nullptr);
}

WebKitWebView* find_web_view() {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* at = windows; at && !found; at = at->next) {
    GtkWidget* child = GTK_IS_BIN(at->data) ? gtk_bin_get_child(GTK_BIN(at->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return found;
}

struct Pending {
  Json id;
};

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    reply({{"id", pending->id}, {"ok", false}, {"error", error ? error->message : "failed"}});
    g_clear_error(&error);
  } else {
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    reply({{"id", pending->id}, {"ok", true}, {"value", text ? Json::parse(text, nullptr, false) : Json(nullptr)}});
    g_free(text);
    g_object_unref(value);
  }
  delete pending;
}

void handle(const Json& request) {
  Json id = request.value("id", Json(nullptr));
  std::string op = request.value("op", "");
  WebKitWebView* view = find_web_view();
  if (op == "state") {
    bool loaded = view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
    reply({{"id", id}, {"ok", true}, {"value", {{"exists", view != nullptr}, {"pageLoaded", loaded}}}});
    return;
  }
  if (op == "frame-script" && view) {
    WebKitUserScript* script = webkit_user_script_new(request.value("script", "").c_str(),
                                                      WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
    return reply({{"id", id}, {"ok", true}, {"value", nullptr}});
  }
  if (op != "eval") return reply({{"id", id}, {"ok", false}, {"error", "unknown op " + op}});
  if (!view) return reply({{"id", id}, {"ok", false}, {"error", "no webview yet"}});
  std::string script = "const result = await (async () => {\n" + request.value("script", "") +
                       "\n})();\nreturn result === undefined ? undefined : JSON.stringify(result);";
  webkit_web_view_call_async_javascript_function(view, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                                 nullptr, nullptr, evaluated, new Pending{id});
}

void line_read(GObject* source, GAsyncResult* result, gpointer) {
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  if (!line) return;
  Json request = Json::parse(line, nullptr, false);
  g_free(line);
  if (request.is_object()) handle(request);
  g_data_input_stream_read_line_async(g_input, G_PRIORITY_DEFAULT, nullptr, line_read, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* path = g_getenv("NORVANE_PROBE_SOCKET");
  if (!path || !*path) return;
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  // WebKit's helper processes are started later with this environment; only the program itself connects.
  g_unsetenv("NORVANE_PROBE_SOCKET");
  g_connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  g_object_unref(address);
  g_object_unref(client);
  if (!g_connection) return;
  g_input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(g_connection)));
  g_data_input_stream_read_line_async(g_input, G_PRIORITY_DEFAULT, nullptr, line_read, nullptr);
}
