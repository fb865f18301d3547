// The browser sign-in's loopback listener. The page starts one with oauth_loopback_start, opens the server's sign-in
// page in the system browser with http://127.0.0.1:{port}/callback as its return address, and gets the callback's
// raw query (everything after "/callback?") on its channel, or null when the attempt was cancelled or timed out.
//
// What the listener answers, one request per connection:
//   200 with oauth_result_page  GET /callback?{query} HTTP/1.x, Host exactly 127.0.0.1:{port}, and, when the page
//                               gave one, a raw `state` parameter equal to it; the listener then ends.
//   404 "Not found"             anything else (another path, method or version, a malformed line, a wrong state or
//                               Host, a line and headers over 8 KiB, nothing complete within the connection's
//                               deadline); the listener keeps waiting.
// So no other local process or page can end or take an attempt: only the browser coming back from the server with
// the attempt's own state does.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/dispatcher.h"

namespace norvane {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The running listener's cancel flag, shared with its thread; empty when none runs.
struct OAuthState {
  std::mutex mutex;
  CancelFlag cancel;
};

inline constexpr const char* kOAuthSuccessText = "You're signed in. You can close this tab and go back to Norvane.";
inline constexpr const char* kOAuthFailureText = "Sign-in didn't finish. You can close this tab and go back to Norvane.";

// A bound, listening IPv4 loopback socket; closed when destroyed.
class LoopbackListener {
 public:
  // The listener on 127.0.0.1 and a port the system picks, or the system's text of the failure.
  static std::variant<LoopbackListener, std::string> bind_loopback();
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  ~LoopbackListener();

  int fd() const { return fd_; }
  uint16_t port() const { return port_; }
  void close();

 private:
  LoopbackListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  uint16_t port_ = 0;
};

struct ListenLimits {
  std::chrono::milliseconds timeout{300'000};     // the whole attempt
  std::chrono::milliseconds connection{2'000};    // all reads of one connection together
  std::chrono::milliseconds poll{50};             // between accepts, and between reads to see the cancel flag
};

// Waits for the one accepted callback and answers every request; the query, or nothing when cancelled or timed out.
std::optional<std::string> oauth_listen(LoopbackListener& listener, const std::atomic<bool>& cancel,
                                        const std::optional<std::string>& expected_state, ListenLimits limits = {});

// The head and body as one answer; write failures are ignored.
void oauth_write_response(int fd, std::string_view status, std::string_view body);
std::string oauth_response_head(std::string_view status, size_t body_length);
// The page the browser shows: success when some raw key is "code" and none is "error".
std::string oauth_result_page(std::string_view query);

// Starts a thread, or throws std::system_error; a parameter so a failure to start can be tested.
using ThreadStarter = std::function<void(std::function<void()>)>;
void start_detached_thread(std::function<void()> body);

// The reply of oauth_loopback_start, written as {"port": n}: the local port of the new listener.
struct OAuthLoopbackStart {
  uint16_t port = 0;
};

// oauth_loopback_start's body: the reply, or the error text. The previous listener is cancelled only once the new
// one's thread runs; when that thread cannot start the command fails and OAuthState is as it was.
std::variant<OAuthLoopbackStart, std::string> oauth_loopback_start(AppHandle& app, Channel on_result,
                                                                    std::optional<std::string> expected_state,
                                                                    ListenLimits limits = {},
                                                                    const ThreadStarter& start = start_detached_thread);
// Takes the flag out of OAuthState and sets it; nothing when no listener runs.
void cancel_oauth_listener(AppHandle& app);

Answer oauth_loopback_start_command(CommandContext& context);
Answer oauth_loopback_cancel_command(CommandContext& context);

}  // namespace norvane
