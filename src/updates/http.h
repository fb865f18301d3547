// GET over libcurl, for the feed and the package: https only (redirects too), the environment's proxy variables
// (https_proxy, HTTPS_PROXY, all_proxy, no_proxy/NO_PROXY, as curl reads them), the system's certificate
// authorities, and the body handed over chunk by chunk as curl delivers it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvane::updates {

using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpOptions {
  std::string user_agent;
  std::string ca_file;                            // empty: the system's authorities
  std::chrono::seconds stall_limit{60};           // no byte for this long ends the transfer
};

struct HttpRequest {
  std::string url;
  RequestHeaders headers;
  // The final answer's status and its Content-Length header as sent (trimmed), before any byte of its body;
  // false stops the transfer.
  std::function<bool(long status, const std::optional<std::string>& content_length)> on_head;
  // One call per piece curl delivers; false stops the transfer.
  std::function<bool(const char* data, size_t size)> on_chunk;
};

struct HttpResult {
  std::string error;     // curl's text for a transport failure; empty otherwise
  bool stopped = false;  // a callback said stop (its caller knows why)
  long status = 0;
};

HttpResult http_get(const HttpRequest& request, const HttpOptions& options);

// "404 Not Found": the code and its reason phrase from our own table, since HTTP/2 carries none.
std::string status_text(long status);

// An address this client will fetch at all: https, with a host.
bool is_https_url(std::string_view url);

}  // namespace norvane::updates
