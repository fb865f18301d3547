/*
 * Runs one blocking GET on a fresh curl handle and passes the answer to the request's callbacks as
 * it arrives. A Transfer on http_get's stack is the state that curl's header, body and progress
 * callbacks share. Header lines are read first, the first piece of body triggers on_head, and
 * on_chunk then gets the pieces; if no body came, on_head runs after the transfer. To end early, a
 * callback sets a flag and returns a value that curl treats as failure, and http_get reads the
 * flag to tell the cause.
 */
#include "updates/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace norvane::updates {
namespace {

// call_once lets several threads start their first request together: one runs the global setup and
// the others wait for it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Holds a reference to the request and a handle it does not own, so it must not outlive the
// http_get call that made it.
struct Transfer {
  using Clock = std::chrono::steady_clock;
  const HttpRequest& request;
  CURL* curl;
  std::chrono::seconds stall_limit;
  std::optional<std::string> content_length;  // of the answer whose headers are being read
  bool head_seen = false;
  bool stopped = false;
  bool stalled = false;
  Clock::time_point last_byte = Clock::now();

  // Runs once per transfer, guarded by head_seen at both callers. curl does not pass on the body
  // of a redirect it follows, so by then the status is the final answer's.
  bool deliver_head() {
    head_seen = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (request.on_head && !request.on_head(status, content_length)) stopped = true;
    return !stopped;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // Header lines count as activity too, so a slow run of redirects is not taken for a stall.
  transfer->last_byte = Transfer::Clock::now();
  std::string_view line(data, size * count);
  // Each answer (a redirect's too) starts with its status line; only the last one's headers count.
  if (line.starts_with("HTTP/")) transfer->content_length.reset();
  else if (auto colon = line.find(':'); colon != std::string_view::npos && !transfer->content_length &&
                                         lower(trim(line.substr(0, colon))) == "content-length")
    transfer->content_length = std::string(trim(line.substr(colon + 1)));
  // Any other count would make curl abort the transfer.
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->head_seen && !transfer->deliver_head()) return 0;
  size_t bytes = size * count;
  // Zero equals the count curl handed over here, so it is no error and on_chunk is not called.
  if (bytes == 0) return 0;
  transfer->last_byte = Transfer::Clock::now();
  if (transfer->request.on_chunk && !transfer->request.on_chunk(data, bytes)) {
    // Returning 0 for a piece that has bytes makes curl fail with a write error; the flag lets
    // http_get report a stop instead.
    transfer->stopped = true;
    return 0;
  }
  return bytes;
}

// curl calls this about once a second even while nothing arrives. Its own low-speed limit averages over a
// window, so a trickle followed by silence would never end; this ends on the silence itself.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (Transfer::Clock::now() - transfer->last_byte < transfer->stall_limit) return 0;
  transfer->stalled = true;
  // A nonzero answer makes curl abort the transfer.
  return 1;
}

// curl keeps only a pointer to the list, so this object must live until the transfer is over.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size() || lower(url.substr(0, scheme.size())) != scheme) return false;
  char first = url[scheme.size()];
  return first != '/' && first != '?' && first != '#';
}

HttpResult http_get(const HttpRequest& request, const HttpOptions& options) {
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {"the HTTP client could not start", false, 0};
  // last_byte starts at this moment, so name lookup and connecting count towards the stall limit
  // as well.
  Transfer transfer{request, curl.get(), options.stall_limit};
  HeaderList headers;
  for (const auto& [name, value] : request.headers) headers.add(name + ": " + value);
  // curl writes here during the transfer. Zeroed first, so an empty text shows that curl left no
  // details and the general text for the code is used.
  char error[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // An eleventh redirect fails the transfer.
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Progress is off by default, and on_tick would then not be called.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_tick);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(c);
  HttpResult result;
  // Read before the outcome is judged, so failed results carry a status too; it is 0 if no answer
  // arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  // A stall and a stop both make curl_easy_perform return an error, so the flags must be looked at
  // before code.
  if (transfer.stalled) {
    result.error = "The connection stalled: nothing arrived for " + std::to_string(options.stall_limit.count()) +
                   " seconds.";
    return result;
  }
  if (transfer.stopped) {
    // error stays empty here, so callers must check stopped as well.
    result.stopped = true;
    return result;
  }
  if (code != CURLE_OK) {
    result.error = error[0] ? std::string(error) : curl_easy_strerror(code);
    return result;
  }
  // An empty body calls no body callback; its head still counts.
  if (!transfer.head_seen && !transfer.deliver_head()) result.stopped = true;
  // An HTTP error is no transport failure: a 404 arrives here with an empty error and status 404,
  // and the caller has to judge it.
  return result;
}

std::string status_text(long status) {
  static const std::pair<long, const char*> reasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
      {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
      {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {425, "Too Early"},
      {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
      {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}, {507, "Insufficient Storage"},
      {508, "Loop Detected"}, {511, "Network Authentication Required"},
  };
  for (const auto& [code, reason] : reasons)
    if (code == status) return std::to_string(status) + " " + reason;
  // A code outside the table gives its number alone, such as "599".
  return std::to_string(status);
}

}  // namespace norvane::updates
