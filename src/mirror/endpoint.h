// The `qbsql` endpoint: checks each request from the web content and hands accepted ones to the SQL thread.
//
// Checks, in order; the first that fails answers at once and nothing reaches the SQL thread:
//   1. Origin: non-empty, visible ASCII or tab, equal byte for byte to the web content's origin. Else 404, no CORS.
//   2. OPTIONS: 204 with the CORS preflight headers; no secret needed.
//   3. Any method but POST: 404 (this and every later refusal carries Access-Control-Allow-Origin).
//   4. Secret: header "x-qb-secret" equal to the run's secret, compared in constant time. Else 404.
//   5. Operation: the path without its query, less one leading "/", exactly one served name. Else 404.
//   6. Size: a body over kMaxRequestBytes is answered 413.
// Accepted requests are answered 200 with the reply record as the body; failures travel as error frames inside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norvane {
class SmokeLog;
}

namespace norvane::mirror {

// The scheme's base address as the web content sees it (no trailing "/").
inline constexpr const char* kStorageUrl = "qbsql://store";

struct StorageConnection {
  std::string url, secret, transport, mode;
};

// JSON with the keys in the order url, secret, transport, mode.
std::string storage_connection_json(const StorageConnection& connection);

// What the data worker is told to do with the store, and so which operations the endpoint serves: a direct session
// (open, run, rows, batch) or a mirror of its own database (the seven mirror operations). The other mode's
// operations are refused like unknown names.
enum class EndpointMode { mirror, direct };

// Largest request body taken: one direct batch of about 1 MiB plus one value at the store's cap, with room.
inline constexpr std::size_t kMaxRequestBytes = 64u << 20;

struct SchemeRequest {
  std::string method;  // "POST", "OPTIONS", ...
  std::string path;    // the URL's path, e.g. "/mapply"; a query left in it is cut off at "?"
  std::string query;   // the URL's query, without "?"; ignored
  std::string origin;  // the "Origin" header; when empty, an "origin" entry of headers is used
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
  std::vector<std::uint8_t> body;
  // The body passed kMaxRequestBytes and was not read to its end: answered 413 once the other checks pass.
  bool body_too_large = false;
};

// content_type is the Content-Type to set; headers are the others. Access-Control-Allow-Origin is not among them:
// the host adds it (with the web content's origin), and should do so only when allow_origin is true, which it is for
// every answer except the refusal of a wrong or missing origin.
struct SchemeResponse {
  int status = 404;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  bool allow_origin = false;
};

// How a reply gets back to the web content; called exactly once per request, from whichever thread answers it.
using MirrorResponder = std::function<void(SchemeResponse)>;

class MirrorEndpoint {
 public:
  // Makes the run's secret and starts the SQL thread "qb-sql". Throws std::runtime_error with "the OS has no random
  // numbers" or "the SQL thread did not start"; the host stops start-up with that message.
  static std::shared_ptr<MirrorEndpoint> start(const std::filesystem::path& data_dir, std::string allowed_origin,
                                               std::shared_ptr<SmokeLog> smoke, EndpointMode mode);
#ifdef NORVANE_TEST_HOOKS
  // The test server keeps one secret across restarts so that a browser test can bring it back mid-run.
  static std::shared_ptr<MirrorEndpoint> start_with_secret(const std::filesystem::path& data_dir,
                                                           std::string allowed_origin, std::shared_ptr<SmokeLog> smoke,
                                                           EndpointMode mode, std::string secret);
#endif
  ~MirrorEndpoint();
  MirrorEndpoint(const MirrorEndpoint&) = delete;
  MirrorEndpoint& operator=(const MirrorEndpoint&) = delete;

  // {kStorageUrl, secret, "body", mode}: "direct" inside our host, where the data worker works on this store.
  StorageConnection connection() const;
  // The answer of the command storage_connection.
  std::string connection_json() const { return storage_connection_json(connection()); }

  // Never blocks on store work. done is called exactly once, from this thread (refusals) or from "qb-sql".
  void mirror_serve_request(SchemeRequest request, MirrorResponder done);

  // The served operation names: those of the mode only.
  const std::vector<std::string>& ops() const { return ops_; }

  // Ends the SQL thread without waiting for it: a running statement is interrupted, requests still queued and
  // later accepted ones get "storage stopped". The program can end at once; the thread is not joined.
  void stop();
  // Ready once the SQL thread has closed the store and ended; for callers that touch the files afterwards.
  std::shared_future<void> ended() const;

  struct State;

 private:
  MirrorEndpoint() = default;
  static std::shared_ptr<MirrorEndpoint> start_sql_thread(const std::filesystem::path& data_dir,
                                                          std::string allowed_origin, std::shared_ptr<SmokeLog> smoke,
                                                          EndpointMode mode, std::string secret);
  std::vector<std::string> ops_;
  EndpointMode mode_ = EndpointMode::mirror;
  // Shared with the SQL thread, which may outlive the endpoint.
  std::shared_ptr<State> state_;
};

}  // namespace norvane::mirror
