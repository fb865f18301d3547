// The command channel's wire form, over the custom scheme "ipc" (the policy's connect-src admits it).
//
// Call: POST ipc://localhost/<command name, percent-encoded>
//   Content-Type: application/json      the body is the arguments object (an empty body reads as {})
//   Content-Type: application/octet-stream (or anything else)   the body is a raw body, handed over as bytes
//   every other request header reaches the command with a lower-case name ("x-file-name")
// Answer:
//   200, application/json                the JSON result (null when the command returns nothing)
//   200, application/octet-stream        a raw result
//   400, text/plain; charset=utf-8       the error text, UTF-8, nothing else
//   403, text/plain; charset=utf-8       a refused call: not our origin, or not window main; nothing ran
// Typed channel arguments are strings "__CHANNEL__:<id>"; their messages reach the page as
//   window.__norvaneIpc.channel(<id>, <index>, <message JSON>)
// and events as window.__norvaneIpc.event(<name JSON>, <payload JSON>, [<handler ids>]); indexes count from 0 per
// channel and the page hands messages to its handler in index order.
//
// Checks before anything runs: the Origin header is exactly our web origin and the request comes from window main's
// webview (for every command, not only the shell's six, because the host's commands hand out secrets); the name is
// at most kMaxNameBytes; a JSON body at most kMaxJsonBytes and valid JSON; a raw body at most kMaxRawBytes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>

#include "core/caller_check.h"
#include "core/page_delivery.h"
#include "core/web_origin.h"
#include "shell/scheme_request.h"
#include "shell/shell_app.h"
#include "shell/shell_window.h"
#include "text/percent.h"

namespace norvane {
namespace {

constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxJsonBytes = 16u << 20;
constexpr size_t kMaxRawBytes = 1u << 30;

constexpr const char* kRefusedCaller = "Calls are accepted only from the application's own window";
constexpr const char* kNameTooLong = "The command name is too long";
constexpr const char* kBodyTooLarge = "The call's body is too large";
constexpr const char* kBodyNotJson = "The call's body is not valid JSON";
constexpr const char* kBodyUnreadable = "The call's body could not be read";
constexpr const char* kPostOnly = "Calls must be POST requests";

std::vector<std::pair<std::string, std::string>> cors_headers() {
  return {{"Access-Control-Allow-Origin", kWebOrigin}, {"Vary", "Origin"}};
}

void answer_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  finish_scheme_request(request, status, "text/plain; charset=utf-8", cors_headers(),
                        std::vector<unsigned char>(text.begin(), text.end()));
}

void answer(WebKitURISchemeRequest* request, Answer result) {
  if (auto* json = std::get_if<Json>(&result)) {
    std::string text = json->dump(-1, ' ', false, Json::error_handler_t::replace);
    finish_scheme_request(request, 200, "application/json", cors_headers(),
                          std::vector<unsigned char>(text.begin(), text.end()));
  } else if (auto* raw = std::get_if<RawBytes>(&result)) {
    finish_scheme_request(request, 200, "application/octet-stream", cors_headers(), std::move(raw->bytes));
  } else {
    answer_text(request, 400, std::get<ErrorText>(result).text);
  }
}

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower((unsigned char)c));
  return text;
}

class PageChannelSink final : public ChannelSink {
 public:
  PageChannelSink(ShellApp& app, uint64_t webview_id) : app_(app), webview_id_(webview_id) {}
  void deliver(uint64_t channel_id, uint64_t index, std::string message_json) override {
    app_.deliver_to_page(webview_id_, channel_script(channel_id, index, message_json));
  }

 private:
  ShellApp& app_;
  uint64_t webview_id_;
};

}  // namespace

void ShellApp::handle_ipc(WebKitURISchemeRequest* request) {
  std::string method = scheme_request_method(request);
  SchemeHeaders request_headers = scheme_request_headers(request);
  std::string origin = scheme_header(request_headers, "origin");
  auto window = window_for_webview(webkit_uri_scheme_request_get_web_view(request));
  if (!window || !caller_trusted(origin.c_str(), window->label())) {
    answer_text(request, 403, kRefusedCaller);
    return;
  }
  if (method == "OPTIONS") {
    auto headers = cors_headers();
    headers.emplace_back("Access-Control-Allow-Methods", "POST");
    headers.emplace_back("Access-Control-Allow-Headers", "*");
    finish_scheme_request(request, 204, "", headers, {});
    return;
  }
  if (method != "POST") {
    answer_text(request, 405, kPostOnly);
    return;
  }

  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with("/")) path.remove_prefix(1);
  if (path.size() > kMaxNameBytes * 3) {
    answer_text(request, 400, kNameTooLong);
    return;
  }
  Invocation call;
  call.name = text::percent_decode(path);
  if (call.name.size() > kMaxNameBytes) {
    answer_text(request, 400, kNameTooLong);
    return;
  }

  call.headers = std::move(request_headers);
  bool json = lower(scheme_header(call.headers, "content-type")).starts_with("application/json");
  std::vector<uint8_t> body;
  switch (read_scheme_body(request, json ? kMaxJsonBytes : kMaxRawBytes, body)) {
    case BodyRead::too_large: answer_text(request, 400, kBodyTooLarge); return;
    case BodyRead::failed: answer_text(request, 400, kBodyUnreadable); return;
    case BodyRead::ok: break;
  }
  if (json) {
    if (body.empty()) {
      call.payload = Json::object();
    } else {
      Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
      if (parsed.is_discarded()) {
        answer_text(request, 400, kBodyNotJson);
        return;
      }
      call.payload = std::move(parsed);
    }
  } else {
    call.payload = RawBytes{std::move(body)};
  }

  call.window_label = window->label();
  call.webview_id = window->webview_id();
  call.channel_sink = std::make_shared<PageChannelSink>(*this, window->webview_id());
  g_object_ref(request);
  // Answers from pool threads are finished on the main thread; WebKit objects live there.
  call.respond = [request](Answer result) {
    auto* shared = new Answer(std::move(result));
    run_on_main([request, shared] {
      answer(request, std::move(*shared));
      delete shared;
      g_object_unref(request);
    });
  };
#ifdef NORVANE_TEST_HOOKS
  // A first screen that never shows the window: the page's show request is answered and dropped.
  if (call.name == "plugin:window|show" && std::getenv("NORVANE_TEST_IGNORE_PAGE_SHOW")) {
    call.respond(Json(nullptr));
    return;
  }
#endif
  handle_invocation(*this, context_->capabilities, *commands_, std::move(call));
}

}  // namespace norvane
