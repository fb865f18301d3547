#include "core/oauth.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "core/window_events.h"
#include "text/utf8.h"

namespace norvane {
namespace {

// Caps the bytes buffered for one connection, so a client that never ends its head cannot grow the
// buffer.
constexpr size_t kMaxRequestHead = 8192;
constexpr size_t kReadChunk = 1024;
constexpr std::string_view kCallbackPrefix = "/callback?";

using Clock = std::chrono::steady_clock;

// The system's text for an errno, as the page shows a command's failure.
std::string os_error_text(int error) {
  // On Linux errno 98 reads "Address already in use (os error 98)".
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// Owns an accepted socket, so every continue and return in oauth_listen closes it. Copying is
// deleted because two owners would close the same descriptor twice.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  Connection(const Connection&) = delete;
  ~Connection() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Returns views into text, which must outlive them. Empty pieces are kept: "a&&b" gives "a", ""
// and "b", and an empty text gives one empty piece, so the result always has a front.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Lets lines ended by CRLF and by a bare LF be handled alike after a split at '\n'.
std::string_view without_trailing_crs(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Folds only ASCII letters, independent of the locale: 'H' (72) becomes 'h' (104), and other bytes
// must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The position just past the blank line that ends the head, or npos while it is incomplete.
size_t end_of_head(std::string_view buffer) {
  // Looks for two newlines with nothing but CRs between them. In "GET / HTTP/1.1\r\n\r\n" they are
  // at 15 and 17, so the result is 18. A blank first line does not count, since the search starts
  // after the first newline.
  for (size_t at = buffer.find('\n'); at != std::string_view::npos; at = buffer.find('\n', at + 1)) {
    size_t next = buffer.find('\n', at + 1);
    if (next == std::string_view::npos) return std::string_view::npos;
    if (without_trailing_crs(buffer.substr(at + 1, next - at - 1)).empty()) return next + 1;
  }
  return std::string_view::npos;
}

enum class ReadOutcome { head, incomplete, cancelled };

// Reads until the head is complete, the cap is reached, the peer stops, or the connection's deadline passes;
// the cancel flag is looked at between reads so a client that trickles bytes cannot hold a cancel back.
ReadOutcome read_head(int fd, const std::atomic<bool>& cancel, const ListenLimits& limits, std::string& buffer) {
  // Fixed once for the connection, so each new byte does not buy the client more time.
  const auto deadline = Clock::now() + limits.connection;
  char chunk[kReadChunk];
  for (;;) {
    if (cancel.load()) return ReadOutcome::cancelled;
    // Tested before the cap, so a head that ends exactly at 8192 bytes is still accepted.
    if (end_of_head(buffer) != std::string::npos) return ReadOutcome::head;
    if (buffer.size() >= kMaxRequestHead) return ReadOutcome::incomplete;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ReadOutcome::incomplete;
    pollfd waiting{fd, POLLIN, 0};
    // Waits for the shorter of the time left and one poll round: with 30 ms left and a 50 ms round
    // it waits 30 ms.
    int ready = ::poll(&waiting, 1, int(std::min(left, limits.poll).count()));
    if (ready < 0 && errno != EINTR) return ReadOutcome::incomplete;
    // A timeout or an interrupted wait goes round again, where the cancel flag and the deadline
    // are checked.
    if (ready <= 0) continue;
    // Never reads past the cap: with 8000 bytes buffered at most 192 more are taken. The cap test
    // above keeps this size above zero, so a result of 0 means the peer closed.
    ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, kMaxRequestHead - buffer.size()), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return ReadOutcome::incomplete;
    buffer.append(chunk, size_t(got));
  }
}

// The query of an accepted callback: the request line, Host and state checked; nothing for anything else.
std::optional<std::string> accepted_query(std::string_view head, uint16_t port,
                                          const std::optional<std::string>& expected_state) {
  std::vector<std::string_view> lines = split(head, '\n');
  std::string_view request_line = lines.front();
  // Valid UTF-8 reads back unchanged; any invalid subpart would have become U+FFFD.
  if (text::lenient_utf8(request_line) != request_line) return std::nullopt;
  // Exactly three parts are required, so a doubled space, which yields an empty fourth part, is
  // refused.
  std::vector<std::string_view> parts = split(without_trailing_crs(request_line), ' ');
  if (parts.size() != 3 || parts[0] != "GET") return std::nullopt;
  if (parts[2].size() < 7 || !parts[2].starts_with("HTTP/1.")) return std::nullopt;
  // The prefix includes the question mark, so "/callback" without a query fails, as does
  // "/callback?" with nothing after it.
  if (!parts[1].starts_with(kCallbackPrefix) || parts[1].size() == kCallbackPrefix.size()) return std::nullopt;
  std::string_view query = parts[1].substr(kCallbackPrefix.size());

  // Exactly one Host, and exactly ours: a page on another name that resolves here (DNS rebinding) never matches.
  const std::string host = "127.0.0.1:" + std::to_string(port);
  int hosts = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = without_trailing_crs(lines[i]);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !equals_ignoring_case(line.substr(0, colon), "host")) continue;
    // Counts before comparing, so a second Host line is refused even when it repeats the right
    // value.
    if (++hosts > 1 || trim_blanks(line.substr(colon + 1)) != host) return std::nullopt;
  }
  if (hosts != 1) return std::nullopt;

  if (expected_state) {
    // Stays empty when no state parameter exists, and an empty optional differs from every
    // expected value, so a missing parameter is refused.
    std::optional<std::string_view> state;
    for (std::string_view piece : split(query, '&')) {
      size_t equals = piece.find('=');
      if (piece.substr(0, equals) != "state") continue;
      // The first state parameter decides and later ones are ignored. The text is compared as
      // received, without percent-decoding, so "a%2Db" does not match "a-b".
      state = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
      break;
    }
    if (state != std::string_view(*expected_state)) return std::nullopt;
  }
  // Copied because the view points into the caller's read buffer, which ends with the connection.
  return std::string(query);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(size_t(sent));
  }
}

// The send timeout set by limit_writes works only on a blocking socket; the other file status
// flags are kept.
bool make_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A client that never reads must not hold the listener in a write either.
void limit_writes(int fd, std::chrono::milliseconds limit) {
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000. A limit of 0
  // would mean no timeout at all.
  timeval timeout{long(limit.count() / 1000), long((limit.count() % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

void clear_oauth_listener(AppHandle& app, const CancelFlag& own) {
  auto state = app.states().get<OAuthState>();
  if (!state) return;
  std::lock_guard lock(state->mutex);
  // Compares the pointers, not the flag values: a newer attempt may have put its own flag here,
  // and that one must stay.
  if (state->cancel == own) state->cancel.reset();
}

void oauth_loopback_thread(std::shared_ptr<LoopbackListener> listener, CancelFlag cancel, Channel on_result,
                           std::optional<std::string> expected_state, ListenLimits limits,
                           std::weak_ptr<AppHandle> weak_app) {
  // All parameters are held by value because the thread is detached and outlives the call that
  // started it. The app is held weakly, so a waiting listener does not keep it alive.
  std::optional<std::string> query = oauth_listen(*listener, *cancel, expected_state, limits);
  // Closed before the result is sent, so the port no longer accepts connections when the page
  // hears of the outcome.
  listener->close();
  on_result.send(query ? Json(*query) : Json(nullptr));
  auto app = weak_app.lock();
  if (!app) return;
  // Only a real callback brings the window forward; a cancel or a timeout leaves the focus alone.
  if (query) focus_main_window(*app);
  clear_oauth_listener(*app, cancel);
}

}  // namespace

std::variant<LoopbackListener, std::string> LoopbackListener::bind_loopback() {
  // Non-blocking, so accept4 cannot hang when a connection reported by poll is gone by the time it
  // is taken.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return os_error_text(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return os_error_text(error);
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    int error = errno;
    ::close(fd);
    return os_error_text(error);
  }
  return LoopbackListener(fd, ntohs(address.sin_port));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept : fd_(other.fd_), port_(other.port_) {
  // The source gives up the descriptor, so its destructor closes nothing.
  other.fd_ = -1;
}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  // Without this test a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    port_ = other.port_;
    other.fd_ = -1;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close harmless, which matters because the destructor runs after the thread's
  // explicit close.
  fd_ = -1;
}

std::optional<std::string> oauth_listen(LoopbackListener& listener, const std::atomic<bool>& cancel,
                                        const std::optional<std::string>& expected_state, ListenLimits limits) {
  // A moved-from or closed listener ends at once instead of waiting out the timeout.
  if (listener.fd() < 0) return std::nullopt;
  const auto deadline = Clock::now() + limits.timeout;
  while (!cancel.load() && Clock::now() < deadline) {
    // Waiting in poll rather than sleeping takes a connection the moment it arrives; the timeout is the round in
    // which the cancel flag and the deadline are looked at.
    pollfd waiting{listener.fd(), POLLIN, 0};
    if (::poll(&waiting, 1, int(limits.poll.count())) <= 0) continue;
    // Connections are served one after another, so a silent client delays the next one by up to
    // limits.connection.
    int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A connection the peer already dropped, or a failure of the moment: wait a round rather than spin.
      std::this_thread::sleep_for(limits.poll);
      continue;
    }
    Connection connection(fd);
    if (!make_blocking(fd)) continue;
    limit_writes(fd, limits.connection);
    std::string buffer;
    ReadOutcome outcome = read_head(fd, cancel, limits, buffer);
    // A cancelled attempt drops the connection without an answer.
    if (outcome == ReadOutcome::cancelled) return std::nullopt;
    std::optional<std::string> query;
    if (outcome == ReadOutcome::head) {
      // Cuts the buffer at the end of the head, so body bytes that arrived with it are never
      // parsed as header lines.
      query = accepted_query(std::string_view(buffer).substr(0, end_of_head(buffer)), listener.port(), expected_state);
    }
    if (!query) {
      // The overall deadline is not moved by refused requests, so they cannot prolong the attempt.
      oauth_write_response(fd, "404 Not Found", "Not found");
      continue;
    }
    oauth_write_response(fd, "200 OK", oauth_result_page(*query));
    return query;
  }
  return std::nullopt;
}

std::string oauth_response_head(std::string_view status, size_t body_length) {
  std::string head = "HTTP/1.1 ";
  head += status;
  head += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  // Counted in bytes, as Content-Length requires, which is what size() gives for UTF-8 text.
  head += std::to_string(body_length);
  // no-store and no-referrer keep the address with its sign-in code out of caches and later
  // requests. Connection: close matches the one request served per connection.
  head += "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
  return head;
}

void oauth_write_response(int fd, std::string_view status, std::string_view body) {
  // Each part is attempted whatever became of the other: the browser may still show what arrived.
  write_all(fd, oauth_response_head(status, body.size()));
  write_all(fd, body);
}

std::string oauth_result_page(std::string_view query) {
  bool code = false;
  bool error = false;
  for (std::string_view piece : split(query, '&')) {
    // Whole keys are compared: "code=abc&state=x" sets code, while "xcode=1" sets nothing.
    std::string_view key = piece.substr(0, piece.find('='));
    code = code || key == "code";
    error = error || key == "error";
  }
  // The page's script replaces the address with a bare "/callback", removing the query from the
  // address bar and history entry. Nothing from the query is written into the page, so nothing
  // needs escaping.
  std::string page =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Norvane</title>"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<script>history.replaceState(null,\"\",\"/callback\")</script></head>"
      "<body style=\"font-family:system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;margin:0\"><p>";
  page += code && !error ? kOAuthSuccessText : kOAuthFailureText;
  page += "</p></body></html>";
  return page;
}

void start_detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

std::variant<OAuthLoopbackStart, std::string> oauth_loopback_start(AppHandle& app, Channel on_result,
                                                                    std::optional<std::string> expected_state,
                                                                    ListenLimits limits, const ThreadStarter& start) {
  auto state = app.states().get<OAuthState>();
  if (!state) return std::string("The sign-in listener is not available");
  // Bound before the thread starts, so the port can be returned and early connections queue in the
  // backlog until the thread polls.
  auto bound = LoopbackListener::bind_loopback();
  if (auto* failure = std::get_if<std::string>(&bound)) return *failure;
  // Shared because std::function needs a copyable closure and the listener can only be moved.
  auto listener = std::make_shared<LoopbackListener>(std::move(std::get<LoopbackListener>(bound)));
  uint16_t port = listener->port();

  auto cancel = std::make_shared<std::atomic<bool>>(false);
  CancelFlag previous;
  {
    std::lock_guard lock(state->mutex);
    // Installed before the thread starts; otherwise a thread that finished quickly would find
    // nothing to clear and its stale flag would be stored afterwards.
    previous = std::exchange(state->cancel, cancel);
  }
  try {
    // shared_from_this requires that the app is already owned by a shared_ptr.
    start([listener, cancel, on_result, expected_state, limits, weak_app = std::weak_ptr<AppHandle>(app.shared_from_this())] {
      oauth_loopback_thread(listener, cancel, on_result, expected_state, limits, weak_app);
    });
  } catch (const std::system_error& failure) {
    std::lock_guard lock(state->mutex);
    // Puts the old flag back only if the slot still holds this attempt's flag, so a change made
    // since then is not overwritten.
    if (state->cancel == cancel) state->cancel = previous;
    return std::string(failure.what());
  }
  // The older thread sees this within about one poll round and sends null on its own channel.
  if (previous) previous->store(true);
  return OAuthLoopbackStart{port};
}

void cancel_oauth_listener(AppHandle& app) {
  auto state = app.states().get<OAuthState>();
  if (!state) return;
  CancelFlag taken;
  {
    std::lock_guard lock(state->mutex);
    // Taken under the lock, so two cancels cannot both get the flag and the ending thread finds
    // nothing of its own to clear.
    taken = std::move(state->cancel);
    state->cancel.reset();
  }
  if (taken) taken->store(true);
}

Answer oauth_loopback_start_command(CommandContext& context) {
  Channel on_result = context.args.channel("onResult");
  std::optional<std::string> expected_state = context.args.optional_string("state");
  auto started = oauth_loopback_start(context.app, on_result, expected_state);
  if (auto* failure = std::get_if<std::string>(&started)) return ErrorText{*failure};
  Json reply = Json::object();
  reply["port"] = std::get<OAuthLoopbackStart>(started).port;
  return reply;
}

Answer oauth_loopback_cancel_command(CommandContext& context) {
  // Also answers null when no listener runs, so the page may cancel at any time.
  cancel_oauth_listener(context.app);
  return Json(nullptr);
}

}  // namespace norvane
