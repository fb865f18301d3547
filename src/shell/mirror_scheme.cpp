#include "shell/mirror_scheme.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>

#include "core/url.h"
#include "core/web_origin.h"
#include "mirror/endpoint.h"
#include "shell/scheme_request.h"
#include "shell/shell_app.h"

namespace norvane {
namespace {

constexpr const char* kBodyUnreadable = "The request's body could not be read";

void finish(WebKitURISchemeRequest* request, const mirror::SchemeResponse& response) {
  auto headers = response.headers;
  // A request from another origin gets no CORS header, so its page cannot read even the refusal.
  if (response.allow_origin) {
    headers.emplace_back("Access-Control-Allow-Origin", kWebOrigin);
    headers.emplace_back("Vary", "Origin");
  }
  finish_scheme_request(request, response.status, response.content_type, headers,
                        std::vector<unsigned char>(response.body.begin(), response.body.end()));
}

// The query of the request's address, without "?" and fragment.
std::string request_query(WebKitURISchemeRequest* request) {
  auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  if (!url) return "";
  auto q = url->href.find('?');
  if (q == std::string::npos) return "";
  return url->href.substr(q + 1, url->href.find('#', q) - q - 1);
}

void mirror_protocol_handler(ShellApp& app, WebKitURISchemeRequest* request) {
  auto endpoint = app.states().get<mirror::MirrorEndpoint>();
  if (!endpoint) {
    finish_scheme_request(request, 404, "", {}, {});
    return;
  }
  mirror::SchemeRequest call;
  call.method = scheme_request_method(request);
  call.path = webkit_uri_scheme_request_get_path(request);
  call.query = request_query(request);
  call.headers = scheme_request_headers(request);
  call.origin = scheme_header(call.headers, "origin");
  switch (read_scheme_body(request, mirror::kMaxRequestBytes, call.body)) {
    case BodyRead::ok: break;
    // The endpoint answers 413 once the checks before the size have passed.
    case BodyRead::too_large: call.body_too_large = true; break;
    // Half a body must not pass for a whole one; no CORS header, as for any refusal before the origin check.
    case BodyRead::failed:
      finish_scheme_request(request, 400, "text/plain; charset=utf-8", {},
                            std::vector<unsigned char>(kBodyUnreadable, kBodyUnreadable + strlen(kBodyUnreadable)));
      return;
  }
  g_object_ref(request);
  endpoint->mirror_serve_request(std::move(call), [request](mirror::SchemeResponse response) {
    auto shared = std::make_shared<mirror::SchemeResponse>(std::move(response));
    ShellApp::run_on_main([request, shared] {
      finish(request, *shared);
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_mirror_scheme(ShellApp& app) {
  app.register_scheme(kMirrorScheme,
                      [&app](WebKitURISchemeRequest* request) { mirror_protocol_handler(app, request); });
}

}  // namespace norvane
