/*
 * Copies a request's method, headers and body out of WebKit's objects into standard C++ values.
 * scheme_request_headers lowers the names and scheme_header compares them exactly, so a lookup
 * must use lower case.
 */
#include "shell/scheme_request.h"

#include <webkit2/webkit2.h>

#include <cctype>

namespace norvane {

std::string scheme_request_method(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method ? method : "";
}

SchemeHeaders scheme_request_headers(WebKitURISchemeRequest* request) {
  SchemeHeaders headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup_headers) return headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string key = name;
    for (char& c : key) c = char(std::tolower((unsigned char)c));
    headers.emplace_back(std::move(key), value);
  }
  return headers;
}

std::string scheme_header(const SchemeHeaders& headers, std::string_view name) {
  std::string found;
  for (const auto& [key, value] : headers)
    if (key == name) found = value;
  return found;
}

BodyRead read_scheme_body(WebKitURISchemeRequest* request, std::size_t limit, std::vector<std::uint8_t>& body) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body stream counts as an empty body, not a failure.
  if (!stream) return BodyRead::ok;
  BodyRead result = BodyRead::ok;
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    GError* error = nullptr;
    gssize got = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, &error);
    if (got < 0) {
      g_clear_error(&error);
      result = BodyRead::failed;
      break;
    }
    if (got == 0) break;
    // Checked before the append, so no append takes body past limit; its size on entry counts too.
    // With limit 100000, reads of 65536 and 34464 bytes fit, and one more byte gives too_large.
    if (body.size() + std::size_t(got) > limit) {
      result = BodyRead::too_large;
      break;
    }
    body.insert(body.end(), chunk.begin(), chunk.begin() + got);
  }
  g_object_unref(stream);
  // Drops the part already read, so a caller cannot take a truncated body for a whole one.
  if (result != BodyRead::ok) body.clear();
  return result;
}

}  // namespace norvane
