// The sign-in loopback listener against a real socket client: what it accepts, what it turns away while it keeps
// waiting, the bytes it answers, and how starts, cancels and timeouts end it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "core/dispatcher.h"
#include "core/oauth.h"
#include "core/window_events.h"
#include "fake_app.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;

// Returns a connected socket that the caller must close, or -1 when the connection fails, which
// the cancel test uses to see that a port is closed.
int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // Bounds each recv, so a listener that never answers makes a test fail instead of hanging it.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would end
// the whole test program.
void send_text(int fd, std::string_view text) { ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size())); }

// Reads until the listener closes the connection, or until recv fails or times out, and then
// closes fd itself. The caller must not use fd afterwards.
std::string read_to_end(int fd) {
  std::string answer;
  char chunk[4096];
  for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, size_t(got));
  ::close(fd);
  return answer;
}

// One request on its own connection; the whole answer.
std::string round_trip(uint16_t port, std::string_view request) {
  int fd = connect_to(port);
  EXPECT_GE(fd, 0);
  send_text(fd, request);
  return read_to_end(fd);
}

std::string host_line(uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

// host_line already ends its own line, so the last "\r\n" here is the empty line that ends the
// headers.
std::string callback(uint16_t port, std::string_view target = "/callback?code=a&state=b") {
  return "GET " + std::string(target) + " HTTP/1.1\r\n" + host_line(port) + "\r\n";
}

// Without a line break find gives npos and the whole answer comes back, so an empty answer
// compares as an empty status line.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// oauth_listen on its own thread over a fresh listener.
struct Running {
  // The listening thread uses listener and cancel through this object, so both must outlive it.
  // The destructor therefore sets cancel and waits; without the flag it would wait until a
  // callback or the timeout ended the listener.
  LoopbackListener listener;
  std::atomic<bool> cancel{false};
  std::future<std::optional<std::string>> result;

  explicit Running(std::optional<std::string> state = "b", ListenLimits limits = {})
      : listener(std::get<LoopbackListener>(LoopbackListener::bind_loopback())) {
    // Started in the body, once all the members exist. state and limits are captured by value
    // because the constructor's parameters are gone before the thread is done with them.
    result = std::async(std::launch::async, [this, state, limits] { return oauth_listen(listener, cancel, state, limits); });
  }
  ~Running() {
    cancel = true;
    // get() leaves the future invalid, and waiting on an invalid future is undefined, hence the
    // check.
    if (result.valid()) result.wait();
  }
  uint16_t port() const { return listener.port(); }
  // Takes the full 100 ms when the listener is still waiting, and returns early only when it has
  // ended.
  bool still_waiting() { return result.wait_for(100ms) == std::future_status::timeout; }
  std::optional<std::string> get() {
    EXPECT_EQ(result.wait_for(10s), std::future_status::ready);
    return result.get();
  }
};

TEST(OAuthListener, AcceptsACallbackAndAnswersTheSuccessPage) {
  Running running;
  std::string answer = round_trip(running.port(), callback(running.port()));
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  EXPECT_NE(answer.find(kOAuthSuccessText), std::string::npos);
  EXPECT_EQ(running.get(), "code=a&state=b");
}

TEST(OAuthListener, AcceptsARequestLineEndingInSeveralCarriageReturns) {
  Running running;
  // The three carriage returns before the line feed must not become part of the version, or the
  // request would be refused like the "Http2" case below.
  std::string request = "GET /callback?code=a&state=b HTTP/1.1\r\r\r\n" + host_line(running.port()) + "\r\n";
  EXPECT_EQ(status_line(round_trip(running.port(), request)), "HTTP/1.1 200 OK");
  EXPECT_EQ(running.get(), "code=a&state=b");
}

// A refusal by the user is still a valid callback: the state matches, so the listener ends and
// hands on the query. Only the page differs; the status stays 200.
TEST(OAuthListener, PassesADeclinedCallbackOnWithTheFailurePage) {
  Running running;
  std::string answer = round_trip(running.port(), callback(running.port(), "/callback?error=access_denied&state=b"));
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  EXPECT_NE(answer.find(kOAuthFailureText), std::string::npos);
  EXPECT_EQ(running.get(), "error=access_denied&state=b");
}

// The request is built by a function because the port, which the Host header must name, is known
// only once the listener is bound.
struct Refused {
  const char* what;
  std::function<std::string(uint16_t port)> request;
};

// Lets gtest print the case by its name in failure messages.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

class OAuthListenerRefuses : public ::testing::TestWithParam<Refused> {};

// A refused request must cost only its own connection. The listener answers it, goes on waiting,
// and still accepts the proper callback that follows.
TEST_P(OAuthListenerRefuses, WithNotFoundAndKeepsWaiting) {
  Running running;
  std::string answer = round_trip(running.port(), GetParam().request(running.port()));
  EXPECT_EQ(status_line(answer), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(answer.ends_with("\r\n\r\nNot found"));
  EXPECT_TRUE(running.still_waiting());
  // The real callback still ends the attempt.
  EXPECT_EQ(status_line(round_trip(running.port(), callback(running.port()))), "HTTP/1.1 200 OK");
  EXPECT_EQ(running.get(), "code=a&state=b");
}

// Like callback(), but the caller gives the whole request line, so its method, spacing and version
// can be wrong while the Host header stays right.
std::string line(std::string_view request_line, uint16_t port) {
  return std::string(request_line) + "\r\n" + host_line(port) + "\r\n";
}

// Each case breaks one rule and keeps the rest valid where it can, so the refusal can be traced to
// that rule. "%62" decodes to "b", the expected state, yet is refused because the value is
// compared as sent. The byte 0xff never occurs in UTF-8. The names also become the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, OAuthListenerRefuses,
    ::testing::Values(
        Refused{"NothingAfterTheQuestionMark", [](uint16_t p) { return line("GET /callback? HTTP/1.1", p); }},
        Refused{"NoQuestionMark", [](uint16_t p) { return line("GET /callback HTTP/1.1", p); }},
        Refused{"AnotherPath", [](uint16_t p) { return line("GET /favicon.ico HTTP/1.1", p); }},
        Refused{"Post", [](uint16_t p) { return line("POST /callback?code=a&state=b HTTP/1.1", p); }},
        Refused{"Http2", [](uint16_t p) { return line("GET /callback?code=a&state=b HTTP/2", p); }},
        Refused{"TwoSpacesInARow", [](uint16_t p) { return line("GET  /callback?code=a&state=b HTTP/1.1", p); }},
        Refused{"FourParts", [](uint16_t p) { return line("GET /callback?code=a&state=b HTTP/1.1 x", p); }},
        Refused{"InvalidUtf8", [](uint16_t p) { return line("GET /callback?code=\xff&state=b HTTP/1.1", p); }},
        Refused{"WrongState", [](uint16_t p) { return line("GET /callback?code=a&state=c HTTP/1.1", p); }},
        Refused{"NoState", [](uint16_t p) { return line("GET /callback?code=a HTTP/1.1", p); }},
        Refused{"StateWithoutValue", [](uint16_t p) { return line("GET /callback?code=a&state HTTP/1.1", p); }},
        Refused{"StateDecodedDiffers", [](uint16_t p) { return line("GET /callback?code=a&state=%62 HTTP/1.1", p); }},
        Refused{"NoHost", [](uint16_t) { return std::string("GET /callback?code=a&state=b HTTP/1.1\r\n\r\n"); }},
        Refused{"HostByName",
                [](uint16_t p) {
                  return "GET /callback?code=a&state=b HTTP/1.1\r\nHost: localhost:" + std::to_string(p) + "\r\n\r\n";
                }},
        Refused{"HostWithoutPort",
                [](uint16_t) { return std::string("GET /callback?code=a&state=b HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); }},
        Refused{"TwoHosts",
                [](uint16_t p) {
                  // The first Host is right, so accepting this would mean the second one had been
                  // ignored.
                  return "GET /callback?code=a&state=b HTTP/1.1\r\n" + host_line(p) + "Host: evil.test\r\n\r\n";
                }},
        Refused{"EightKibOfHeaders",
                [](uint16_t p) {
                  // The filler alone is 8192 bytes, so the request line and the other headers take
                  // the whole head past 8 KiB.
                  return "GET /callback?code=a&state=b HTTP/1.1\r\n" + host_line(p) + "X-Filler: " +
                         std::string(8192, 'x') + "\r\n\r\n";
                }},
        Refused{"NothingButAnEmptyLine", [](uint16_t) { return std::string("\r\n"); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(OAuthListener, ReadsHeaderNamesInAnyCaseAndBlanksAroundTheHost) {
  Running running;
  // The header has a tab before the value and two spaces after it, and the version is HTTP/1.0,
  // which is accepted just as 1.1 is.
  std::string request = "GET /callback?code=a&state=b HTTP/1.0\r\nhOsT:\t127.0.0.1:" + std::to_string(running.port()) +
                        "  \r\nAccept: */*\r\n\r\n";
  EXPECT_EQ(status_line(round_trip(running.port(), request)), "HTTP/1.1 200 OK");
  EXPECT_EQ(running.get(), "code=a&state=b");
}

// With no expected state the check is left out altogether: this query has no state and passes,
// while the "NoState" case above is refused because "b" is expected.
TEST(OAuthListener, WithoutAnExpectedStateAcceptsAnyState) {
  Running running(std::nullopt);
  EXPECT_EQ(status_line(round_trip(running.port(), callback(running.port(), "/callback?code=a"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(running.get(), "code=a");
}

TEST(OAuthListener, AClientThatSendsNothingIsTurnedAwayAfterItsDeadline) {
  ListenLimits limits;
  limits.connection = 200ms;
  Running running("b", limits);
  // Connects and sends nothing, so only the 200 ms connection limit can bring the answer. The
  // overall wait must go on after it.
  int silent = connect_to(running.port());
  EXPECT_EQ(status_line(read_to_end(silent)), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(running.still_waiting());
  EXPECT_EQ(status_line(round_trip(running.port(), callback(running.port()))), "HTTP/1.1 200 OK");
  EXPECT_EQ(running.get(), "code=a&state=b");
}

TEST(OAuthListener, ATricklingClientCannotHoldTheListenerPastOneDeadline) {
  ListenLimits limits;
  limits.connection = 300ms;
  Running running("b", limits);
  int slow = connect_to(running.port());
  auto started = std::chrono::steady_clock::now();
  // A byte every 50 ms would keep a per-read timeout alive for ever.
  auto trickle = std::async(std::launch::async, [&] {
    // Forty bytes 50 ms apart would take about two seconds. The 300 ms limit must cut this short,
    // and the 1500 ms bound below lies between the two, with room for a slow machine.
    for (int i = 0; i < 40; ++i) {
      // Once the listener has closed the connection a send fails, which ends the loop early.
      if (::send(slow, "G", 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(50ms);
    }
  });
  std::string answer = read_to_end(slow);
  EXPECT_EQ(status_line(answer), "HTTP/1.1 404 Not Found");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  // read_to_end has closed slow, and its number may be given to the next socket. Waiting here
  // makes sure no stray byte is sent into that connection.
  trickle.wait();
  EXPECT_EQ(status_line(round_trip(running.port(), callback(running.port()))), "HTTP/1.1 200 OK");
  EXPECT_EQ(running.get(), "code=a&state=b");
}

TEST(OAuthListener, CancelWhileASlowClientIsStillSendingGivesNothing) {
  Running running;
  int slow = connect_to(running.port());
  // The request stops in the middle of its first line, so the listener has to go on reading.
  send_text(slow, "GET /callback?code=a&st");
  // Gives the listener time to accept the connection and start reading, so the cancel arrives
  // during a read and not before it.
  std::this_thread::sleep_for(100ms);
  running.cancel = true;
  EXPECT_EQ(running.result.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(running.result.get(), std::nullopt);
  ::close(slow);
}

TEST(OAuthListener, AShortTimeoutGivesNothing) {
  ListenLimits limits;
  limits.timeout = 150ms;
  Running running("b", limits);
  // No client connects and cancel stays false, so only the timeout can end the wait.
  EXPECT_EQ(running.get(), std::nullopt);
}

struct PageCase {
  const char* query;
  bool success;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.query; }

class OAuthResultPage : public ::testing::TestWithParam<PageCase> {};

// Keys count only when they match byte for byte: "code" needs no value, while "Code", "codes" and
// a value of "code" do not count. An error key gives the failure page whether it comes before or
// after code.
TEST_P(OAuthResultPage, ComparesKeysRaw) {
  std::string page = oauth_result_page(GetParam().query);
  EXPECT_NE(page.find(GetParam().success ? kOAuthSuccessText : kOAuthFailureText), std::string::npos) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Keys, OAuthResultPage,
                         ::testing::Values(PageCase{"code=a&state=b", true}, PageCase{"code&state=b", true},
                                           PageCase{"state=b&code=", true}, PageCase{"Code=a&state=b", false},
                                           PageCase{"code=a&error=x", false}, PageCase{"error&code=a", false},
                                           PageCase{"codes=a", false}, PageCase{"x=code", false},
                                           PageCase{"error=access_denied&state=b", false}));

// A file that cannot be read or a name that is not in it throws, which gtest reports as a failure
// of the test.
std::string golden(const std::string& name) {
  std::ifstream file(std::string(NORVANE_VECTORS_DIR) + "/oauth-result-page.json");
  return Json::parse(file).at(name).get<std::string>();
}

TEST(OAuthResultPage, HeadAndPageBytesMatchTheGoldenFile) {
  Running running;
  // Compares the whole answer, head included, so a changed header or line ending fails here even
  // when the page text is the same.
  EXPECT_EQ(round_trip(running.port(), callback(running.port())), golden("success"));
  running.get();
  Running declined;
  EXPECT_EQ(round_trip(declined.port(), callback(declined.port(), "/callback?error=access_denied&state=b")),
            golden("failure"));
  declined.get();
  Running stray;
  // There is no get() for this one: the listener is still waiting after a 404, and the destructor
  // of stray cancels it.
  EXPECT_EQ(round_trip(stray.port(), line("GET /favicon.ico HTTP/1.1", stray.port())), golden("notFound"));
}

// The commands over a fake application, with the channel's messages collected.
class CollectingSink final : public ChannelSink {
 public:
  // Called on the listener's thread while the test waits on its own, hence the lock. The two
  // numbers are ignored, so a test tells channels apart by giving each its own sink.
  void deliver(uint64_t, uint64_t, std::string message) override {
    std::lock_guard lock(mutex);
    messages.push_back(Json::parse(message));
    arrived.notify_all();
  }
  bool wait_for(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    // Returns at once when enough messages are already there, so a message that arrives before the
    // wait is not missed.
    return arrived.wait_for(lock, timeout, [&] { return messages.size() >= count; });
  }
  std::vector<Json> received() {
    std::lock_guard lock(mutex);
    return messages;
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Json> messages;
};

// The test and the application share one OAuthState, so a test can see the flag that the commands
// set and clear.
struct Harness {
  std::shared_ptr<testing::FakeApp> app = std::make_shared<testing::FakeApp>();
  std::shared_ptr<OAuthState> state = std::make_shared<OAuthState>();
  Harness() { app->states().manage(state); }
  // Null means no listener is registered. The listener's thread clears the flag too, so it is read
  // under the state's mutex.
  CancelFlag flag() {
    std::lock_guard lock(state->mutex);
    return state->cancel;
  }
  uint16_t start(const std::shared_ptr<CollectingSink>& sink, std::optional<std::string> expected = "b") {
    auto started = oauth_loopback_start(*app, Channel(1, sink), expected);
    EXPECT_TRUE(std::holds_alternative<OAuthLoopbackStart>(started));
    // After an error answer std::get throws, so a test does not go on with a made-up port.
    return std::get<OAuthLoopbackStart>(started).port;
  }
  // The thread clears the state after it has delivered its message, so a test cannot check for
  // this at once. Polls up to 100 times 20 ms, about two seconds.
  bool cleared() {
    for (int i = 0; i < 100 && flag(); ++i) std::this_thread::sleep_for(20ms);
    return !flag();
  }
};

TEST(OAuthLoopback, SendsTheQueryFocusesMainAndClearsItsState) {
  Harness harness;
  auto sink = std::make_shared<CollectingSink>();
  uint16_t port = harness.start(sink);
  EXPECT_NE(harness.flag(), nullptr);
  round_trip(port, callback(port));
  ASSERT_TRUE(sink->wait_for(1, 5s));
  EXPECT_EQ(sink->received(), std::vector<Json>{Json("code=a&state=b")});
  // Must come before the requests are read: the message is sent first, and only the cleared state
  // shows that the window calls are done.
  EXPECT_TRUE(harness.cleared());
  std::lock_guard lock(harness.app->main->mutex);
  // unminimize is requested although this window reports that it is not minimized.
  EXPECT_EQ(harness.app->main->requests, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

TEST(OAuthLoopback, ASecondStartEndsTheFirstWithNullAndKeepsItsOwnFlag) {
  Harness harness;
  auto first = std::make_shared<CollectingSink>();
  auto second = std::make_shared<CollectingSink>();
  harness.start(first);
  CancelFlag first_flag = harness.flag();
  uint16_t port = harness.start(second);
  CancelFlag second_flag = harness.flag();
  EXPECT_NE(first_flag, second_flag);
  ASSERT_TRUE(first->wait_for(1, 2s));
  EXPECT_EQ(first->received(), std::vector<Json>{Json(nullptr)});
  std::this_thread::sleep_for(100ms);  // the first thread's clearing has run by now
  // The first thread may clear the state only while the flag in it is its own. Otherwise it would
  // drop the second listener's flag, and a later cancel would no longer reach that listener.
  EXPECT_EQ(harness.flag(), second_flag);
  EXPECT_FALSE(second_flag->load());
  round_trip(port, callback(port));
  ASSERT_TRUE(second->wait_for(1, 5s));
  EXPECT_EQ(second->received(), std::vector<Json>{Json("code=a&state=b")});
  EXPECT_TRUE(harness.cleared());  // the thread has focused the window by the time it clears its state
  std::lock_guard lock(harness.app->main->mutex);
  // Bringing the window forward once takes three requests; had the replaced listener done it too,
  // there would be six.
  EXPECT_EQ(harness.app->main->requests.size(), 3u) << "only the answered listener brings the window forward";
}

TEST(OAuthLoopback, CancelEndsTheListenerWithNullAndThePortRefuses) {
  Harness harness;
  auto sink = std::make_shared<CollectingSink>();
  uint16_t port = harness.start(sink);
  cancel_oauth_listener(*harness.app);
  // The state is emptied by the cancel call itself, not later by the thread, so it can be checked
  // without waiting.
  EXPECT_EQ(harness.flag(), nullptr);
  ASSERT_TRUE(sink->wait_for(1, 2s));
  EXPECT_EQ(sink->received(), std::vector<Json>{Json(nullptr)});
  // The null message does not show that the socket is closed yet, so the port is tried up to 50
  // times, 20 ms apart, until it refuses.
  for (int i = 0; i < 50 && connect_to(port) >= 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_LT(connect_to(port), 0);
}

TEST(OAuthLoopback, CancelWithNoListenerChangesNothing) {
  Harness harness;
  cancel_oauth_listener(*harness.app);
  EXPECT_EQ(harness.flag(), nullptr);
  // This application has no OAuthState registered at all, and cancelling must get through that as
  // well.
  testing::FakeApp without_state;
  cancel_oauth_listener(without_state);
}

TEST(OAuthLoopback, AThreadThatCannotStartFailsTheCommandAndLeavesTheStateAsItWas) {
  Harness harness;
  auto sink = std::make_shared<CollectingSink>();
  harness.start(sink);
  CancelFlag running = harness.flag();
  // Takes the place of the thread starter and throws std::system_error, as std::thread does when
  // the system has no thread to give.
  auto refuse = [](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category(), "no thread"); };
  auto started = oauth_loopback_start(*harness.app, Channel(2, std::make_shared<CollectingSink>()), "b", {}, refuse);
  ASSERT_TRUE(std::holds_alternative<std::string>(started));
  EXPECT_NE(std::get<std::string>(started).find("no thread"), std::string::npos);
  // The earlier listener keeps its flag and is not cancelled, so a new start may replace it only
  // once its own thread is running.
  EXPECT_EQ(harness.flag(), running);
  EXPECT_FALSE(running->load());
  // Ends the first listener, which is still waiting because the second start failed.
  cancel_oauth_listener(*harness.app);
}

TEST(OAuthLoopback, DestroyingWindowMainCancelsTheListener) {
  Harness harness;
  auto sink = std::make_shared<CollectingSink>();
  harness.start(sink);
  WindowEvent destroyed;
  destroyed.kind = WindowEvent::Kind::destroyed;
  // The event is passed in directly with main as its window; the listener must end with null, just
  // as after the cancel command.
  on_window_event(*harness.app, *harness.app->main, destroyed);
  EXPECT_EQ(harness.flag(), nullptr);
  ASSERT_TRUE(sink->wait_for(1, 2s));
  EXPECT_EQ(sink->received(), std::vector<Json>{Json(nullptr)});
}

// Runs one command through the same table the page's calls use and blocks until it is answered.
// respond holds a reference to the local promise, which is sound only because this function does
// not return before the answer. A command that never answers would hang the test.
Answer call(AppHandle& app, std::string name, Json payload, std::shared_ptr<ChannelSink> sink) {
  std::promise<Answer> answer;
  Invocation invocation;
  invocation.name = std::move(name);
  invocation.payload = std::move(payload);
  invocation.window_label = "main";
  invocation.channel_sink = std::move(sink);
  invocation.respond = [&answer](Answer result) { answer.set_value(std::move(result)); };
  handle_invocation(app, CapabilitySet{}, host_commands(), std::move(invocation));
  return answer.get_future().get();
}

TEST(OAuthLoopback, TheCommandsAnswerThroughTheTable) {
  Harness harness;
  auto sink = std::make_shared<CollectingSink>();
  // The page names its channel by the text "__CHANNEL__:7". The sink passed beside it receives
  // whatever is sent on that channel.
  Answer started = call(*harness.app, "oauth_loopback_start", {{"onResult", "__CHANNEL__:7"}, {"state", "b"}}, sink);
  ASSERT_TRUE(std::holds_alternative<Json>(started));
  const Json& reply = std::get<Json>(started);
  ASSERT_TRUE(reply.is_object());
  EXPECT_EQ(reply.begin().key(), "port");
  uint16_t port = reply.at("port").get<uint16_t>();
  // The state the page passed is the one the listener holds callbacks to.
  EXPECT_EQ(status_line(round_trip(port, callback(port, "/callback?code=a&state=c"))), "HTTP/1.1 404 Not Found");
  // Cancelling uses no channel, so the sink may be null. The answer is JSON null, and the waiting
  // start gets its own null through its channel.
  Answer cancelled = call(*harness.app, "oauth_loopback_cancel", Json::object(), nullptr);
  EXPECT_EQ(std::get<Json>(cancelled), Json(nullptr));
  ASSERT_TRUE(sink->wait_for(1, 2s));
  EXPECT_EQ(sink->received(), std::vector<Json>{Json(nullptr)});

  // Without onResult there is nowhere to send the result, so the command fails and must not leave
  // a flag behind.
  Answer without_channel = call(*harness.app, "oauth_loopback_start", Json::object(), sink);
  ASSERT_TRUE(std::holds_alternative<ErrorText>(without_channel));
  EXPECT_EQ(harness.flag(), nullptr);
}

}  // namespace
}  // namespace norvane
