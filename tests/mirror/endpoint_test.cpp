// The scheme endpoint: request checks, hand-off to the SQL thread, replies and the connection record.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <stdexcept>

#include "mirror/endpoint.h"
#include "mirror/smoke.h"
#include "support.h"

namespace norvane::mirror {
namespace {

using namespace testing;

// Plays the host's part: builds requests, hands them to the endpoint and waits for the callback's
// reply. A request passes the checks of origin, method, secret, operation name and body size
// before it is queued for the SQL thread, and a refusal at any of them is an HTTP status with an
// empty body. Past the checks the status is 200, and failures of the operation itself travel
// inside the body. Most tests therefore start from a request that would be accepted and spoil one
// part of it. The origin below is the exact text the endpoint is started with.
const std::string kOrigin = "norvane://app";

// Returns the first header with exactly this name, case included. A missing header gives nullopt,
// which differs from an empty value, so comparing with an expected text fails in both cases.
std::optional<std::string> header(const SchemeResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return std::nullopt;
}

// The order of the members matters: the endpoint is built from `dir` and `smoke`, so both must be
// initialised before it. In reverse, the fixture lets go of its endpoint before the directory is
// removed.
struct Fixture {
  DataDir dir;
  std::shared_ptr<SmokeLog> smoke = std::make_shared<SmokeLog>();
  std::shared_ptr<MirrorEndpoint> endpoint;
  explicit Fixture(EndpointMode mode = EndpointMode::mirror)
      : endpoint(MirrorEndpoint::start(dir.path, kOrigin, smoke, mode)) {}

  // Builds a request that passes all checks. The secret is the first header, and tests rely on
  // that position when they change `headers[0]` or erase the first entry.
  SchemeRequest post(const std::string& path, Bytes body = {}) const {
    SchemeRequest r;
    r.method = "POST";
    r.path = path;
    r.origin = kOrigin;
    r.headers = {{"x-qb-secret", endpoint->connection().secret}, {"content-type", "application/octet-stream"}};
    r.body = std::move(body);
    return r;
  }

  // Blocks until the reply arrives. The promise and the counter are shared with the callback,
  // which may run on another thread and, if called wrongly a second time, after this function has
  // returned.
  SchemeResponse send(SchemeRequest request) const {
    auto promise = std::make_shared<std::promise<SchemeResponse>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    endpoint->mirror_serve_request(std::move(request), [promise, calls](SchemeResponse r) {
      // fetch_add gives the value before the addition, so the first call sees 0. A second
      // set_value would throw inside the endpoint, and the counter turns that into an ordinary
      // test failure.
      if (calls->fetch_add(1) == 0) promise->set_value(std::move(r));
      else ADD_FAILURE() << "done called twice";
    });
    return promise->get_future().get();
  }
};

// The refusal for a foreign origin: without the CORS permission a browser page cannot even read
// the status.
void expect_bare_refusal(const SchemeResponse& r) {
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.body.empty());
  EXPECT_FALSE(r.allow_origin);
  EXPECT_EQ(header(r, "Cache-Control"), "no-store");
  EXPECT_EQ(r.content_type, "application/octet-stream");
}

// The refusal once the origin has matched: the same 404 with an empty body, but readable by the
// page. It does not tell a bad secret from an unknown name.
void expect_cors_refusal(const SchemeResponse& r) {
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.body.empty());
  EXPECT_TRUE(r.allow_origin);
  EXPECT_EQ(header(r, "Cache-Control"), "no-store");
}

TEST(MirrorEndpoint, RefusesEveryOtherOriginWithoutCorsHeaders) {
  Fixture f;
  // Near misses of the real origin by case, a trailing slash, a missing letter, or an extra
  // control, blank or non-ASCII byte. They hold the comparison to exact bytes, without trimming or
  // normalising.
  const std::string origins[] = {"NORVANE://app", "norvane://app/", "", "norvane://ap", "norvane://app\x01",
                                 "norvane://app ", "http://127.0.0.1", "norvane://app\xC3\xA9"};
  for (const auto& origin : origins) {
    SCOPED_TRACE(origin);
    // OPTIONS is included because a preflight is answered without a secret, so the origin check
    // has to come before that answer.
    for (const char* method : {"POST", "OPTIONS"}) {
      auto r = f.post("/mstate");
      r.method = method;
      r.origin = origin;
      expect_bare_refusal(f.send(r));
    }
  }
  // Refused requests are not entered in the log, which is how the tests see that nothing reached
  // an operation.
  EXPECT_TRUE(f.smoke->snapshot().ops.empty());
}

TEST(MirrorEndpoint, TakesTheOriginFromTheHeadersWhenTheFieldIsEmpty) {
  Fixture f;
  auto r = f.post("/mstate");
  r.origin.clear();
  r.headers.emplace_back("origin", kOrigin);
  EXPECT_EQ(f.send(r).status, 200);
}

TEST(MirrorEndpoint, AnswersThePreflightWithoutASecret) {
  Fixture f;
  // Built by hand without a secret header, since a browser's preflight names the headers it wants
  // to send but does not include their values.
  SchemeRequest r;
  r.method = "OPTIONS";
  r.path = "/mapply";
  r.origin = kOrigin;
  auto res = f.send(r);
  EXPECT_EQ(res.status, 204);
  EXPECT_TRUE(res.body.empty());
  EXPECT_TRUE(res.allow_origin);
  EXPECT_EQ(header(res, "Access-Control-Allow-Methods"), "POST");
  // Both names are needed: the secret is a custom header, and application/octet-stream is not
  // among the content types a page may send across origins without asking.
  EXPECT_EQ(header(res, "Access-Control-Allow-Headers"), "x-qb-secret, content-type");
  EXPECT_EQ(header(res, "Access-Control-Max-Age"), "600");
  EXPECT_EQ(header(res, "Cache-Control"), "no-store");
}

TEST(MirrorEndpoint, RefusesOtherMethodsWithCorsHeaders) {
  Fixture f;
  // HTTP methods are case-sensitive, so "post" is refused like any other method that is neither
  // POST nor OPTIONS.
  for (const char* method : {"GET", "PUT", "HEAD", "post", "DELETE", ""}) {
    SCOPED_TRACE(method);
    auto r = f.post("/mstate");
    r.method = method;
    expect_cors_refusal(f.send(r));
  }
}

TEST(MirrorEndpoint, RefusesAWrongOrMissingSecret) {
  Fixture f;
  std::string secret = f.endpoint->connection().secret;
  std::string changed_first = secret, changed_last = secret;
  // Swaps in another hex digit, so the text keeps its length and alphabet and differs in one
  // place. The next line does the same at the end, which a comparison of just a prefix would miss.
  changed_first[0] = changed_first[0] == 'a' ? 'b' : 'a';
  changed_last.back() = changed_last.back() == 'a' ? 'b' : 'a';
  std::string upper = secret;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Beside the changed digits, the list tries a secret one character too long, one too short, an
  // empty one and one in upper case: the value is compared with regard to case, though the
  // header's name is not.
  for (const auto& given : {changed_first, changed_last, secret + "0", secret.substr(1), std::string(), upper}) {
    SCOPED_TRACE(given);
    auto r = f.post("/mstate");
    r.headers[0].second = given;
    expect_cors_refusal(f.send(r));
  }
  auto missing = f.post("/mstate");
  missing.headers.erase(missing.headers.begin());
  expect_cors_refusal(f.send(missing));
  // Header names compare without regard to case.
  auto mixed = f.post("/mstate");
  mixed.headers[0].first = "X-QB-Secret";
  EXPECT_EQ(f.send(mixed).status, 200);
  // Of all the requests above, just the one with the right secret was accepted, so the log holds a
  // single entry.
  EXPECT_TRUE(f.smoke->snapshot().ops == std::vector<std::string>{"mstate"});
}

TEST(MirrorEndpoint, ServesExactlyTheOperationNames) {
  Fixture f;
  // The path has to be a slash and the exact name: no case folding, no merging of slashes, no
  // percent-decoding and no resolving of "..". "/mcommit" is one letter short of the real
  // "/mccommit".
  for (const char* path : {"/MAPPLY", "/mapply/", "//mapply", "/", "", "mapply", "/mapply/x", "/mstate%00",
                           "/../mstate", "/mcommit", "/Open"}) {
    SCOPED_TRACE(path);
    expect_cors_refusal(f.send(f.post(path)));
  }
  // A query still attached to the path is cut off before the name is compared, so this runs as
  // `mapply`.
  auto with_query = f.send(f.post("/mapply?x", batch_body(kStoreA, 1, 1, {})));
  EXPECT_EQ(with_query.status, 200);
  EXPECT_EQ(failure_text(with_query.body), "ok");
  // Here the query comes in its own field, and it is ignored in the same way.
  auto split_query = f.post("/mstate");
  split_query.query = "pn=3";
  EXPECT_EQ(f.send(split_query).status, 200);
  // Most of these operations get an empty body they cannot use. The status is 200 nevertheless,
  // because a decoder error is an answer of the operation.
  for (const auto& op : f.endpoint->ops()) EXPECT_EQ(f.send(f.post("/" + op)).status, 200) << op;
}

TEST(MirrorEndpoint, AcceptedRepliesCarryTheRecordAndCors) {
  Fixture f;
  auto r = f.send(f.post("/mstate"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/octet-stream");
  EXPECT_TRUE(r.allow_origin);
  EXPECT_EQ(header(r, "Cache-Control"), "no-store");
  // A new store in mirror mode has no store id yet, and its sequence number is 0.
  EXPECT_EQ(std::get<StoreState>(read_store_state_reply(r.body)), (StoreState{std::nullopt, 0}));
  // A failing operation is still a 200 with an error frame.
  auto bad = f.send(f.post("/mread", encode_read("page_link", 0, 1)));
  EXPECT_EQ(bad.status, 200);
  EXPECT_EQ(failure_text(bad.body), "table not readable");
  // `mread` is listed first although `mstate` was sent first, so the log does not show the order
  // of arrival.
  EXPECT_EQ(f.smoke->snapshot().ops, (std::vector<std::string>{"mread", "mstate"}));
}

#ifdef NORVANE_TEST_HOOKS
TEST(MirrorEndpoint, AnOperationThatThrowsAnswersInternalErrorAndTheNextIsServed) {
  Fixture f;
  // fetch_sub gives the old value: the first `mstate` sees 1 and throws, the second sees 0 and
  // goes through. It is atomic because the hook may run on a thread other than the test's.
  std::atomic<int> throws{1};
  set_fault_hook([&](std::string_view step) {
    if (step == "mstate" && throws.fetch_sub(1) > 0) throw std::runtime_error("boom");
  });
  auto first = f.send(f.post("/mstate"));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(*reply_failure(first.body), (MirrorError{1, "internal error", -1}));
  auto second = f.send(f.post("/mstate"));
  EXPECT_EQ(failure_text(second.body), "ok");
  // The hook is set globally and holds a reference to `throws`, so it must be removed before this
  // function returns.
  set_fault_hook(nullptr);
}
#endif

TEST(MirrorEndpoint, AfterTheSqlThreadEndsAcceptedRequestsGetStorageStopped) {
  Fixture f;
  // Ends the SQL thread while the endpoint object lives on, so requests are still received and
  // need an answer from elsewhere.
  f.endpoint->stop();
  auto r = f.send(f.post("/mapply", batch_body(kStoreA, 1, 1, {})));
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.allow_origin);
  EXPECT_EQ(*reply_failure(r.body), (MirrorError{1, "storage stopped", -1}));
  // The checks do not depend on the SQL thread: an unknown name is still a 404, not "storage
  // stopped".
  expect_cors_refusal(f.send(f.post("/nothing")));
}

TEST(MirrorEndpoint, RequestsAreServedOneAtATimeInArrivalOrder) {
  Fixture f;
  std::vector<std::future<SchemeResponse>> replies;
  // All 50 batches are handed over before any reply is awaited, so they pile up in the queue. They
  // are numbered 1 to 50, and the state read at the end must stand at 50.
  for (int i = 1; i <= 50; ++i) {
    auto p = std::make_shared<std::promise<SchemeResponse>>();
    replies.push_back(p->get_future());
    f.endpoint->mirror_serve_request(f.post("/mapply", batch_body(kStoreA, i, i, {meta_put("k", std::to_string(i))})),
                                     [p](SchemeResponse r) { p->set_value(std::move(r)); });
  }
  for (auto& r : replies) EXPECT_EQ(failure_text(r.get().body), "ok");
  EXPECT_EQ(std::get<StoreState>(read_store_state_reply(f.send(f.post("/mstate")).body)).seq, 50);
}

TEST(MirrorEndpoint, ManyThreadsAtOnceEachGetExactlyOneAnswer) {
  Fixture f;
  std::atomic<int> answered{0}, ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto r = f.post(i % 5 == 0 ? "/nope" : "/mread", encode_read("meta", 0, 10));
        // The four odd-numbered threads send a wrong secret, so refusals and accepted requests mix
        // while the queue is in use.
        if (t % 2) r.headers[0].second = "wrong";
        auto res = f.send(r);
        answered++;
        if (res.status == 200) ok++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(answered, 400);
  // Of a thread's 50 requests, the 10 where i is a multiple of 5 go to an unknown name, leaving
  // 40. Four threads have the right secret, which makes 160.
  EXPECT_EQ(ok, 4 * 40);
}

TEST(StorageConnection, NamesTheSchemeTheModeAndASecretThatLastsTheRun) {
  for (auto [mode, name] : {std::pair{EndpointMode::direct, "direct"}, std::pair{EndpointMode::mirror, "mirror"}}) {
    SCOPED_TRACE(name);
    DataDir dir;
    auto endpoint = MirrorEndpoint::start(dir.path, kOrigin, nullptr, mode);
    auto c = endpoint->connection();
    EXPECT_EQ(c.url, "qbsql://store");
    // 64 lowercase hex digits stand for 32 bytes.
    EXPECT_EQ(c.secret.size(), 64u);
    EXPECT_EQ(c.secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(endpoint->connection().secret, c.secret);
    EXPECT_EQ(c.transport, "body");
    EXPECT_EQ(c.mode, name);
    // What the command storage_connection answers.
    EXPECT_EQ(endpoint->connection_json(), R"({"url":"qbsql://store","secret":")" + c.secret +
                                               R"(","transport":"body","mode":")" + name + R"("})");
    DataDir other;
    // The first endpoint is still running, so the secret belongs to one endpoint and is not shared
    // within the process.
    auto next = MirrorEndpoint::start(other.path, kOrigin, nullptr, mode);
    EXPECT_NE(next->connection().secret, c.secret);
  }
}

// The secret of a direct session must not also open the operations that replace the store wholesale, and a
// mirror's must not open a session.
TEST(MirrorEndpoint, ServesOnlyTheOperationsOfItsMode) {
  const std::vector<std::string> mirror = {"mstate", "mapply", "mstage", "mread", "mcbegin", "mcapply", "mccommit"};
  const std::vector<std::string> direct = {"open", "run", "rows", "batch", "read", "cancel", "query"};
  // The lists are held by reference, so the two vectors above must outlive the cases.
  struct Case {
    EndpointMode mode;
    const std::vector<std::string>& served;
    const std::vector<std::string>& refused;
  } cases[] = {{EndpointMode::direct, direct, mirror}, {EndpointMode::mirror, mirror, direct}};
  for (const auto& c : cases) {
    Fixture f(c.mode);
    // The order of the names counts too, since whole vectors are compared.
    EXPECT_EQ(f.endpoint->ops(), c.served);
    for (const auto& op : c.served) EXPECT_EQ(f.send(f.post("/" + op)).status, 200) << op;
    for (const auto& op : c.refused) {
      SCOPED_TRACE(op);
      // The body is a well-formed batch that would change the store, so the refusal can come from
      // nothing but the name.
      expect_cors_refusal(f.send(f.post("/" + op, batch_body(kStoreA, 1, 1, {meta_put("k", "v")}))));
    }
  }
}

TEST(MirrorEndpoint, ABodyOverTheCapIsRefusedWhateverTheOperation) {
  Fixture f;
  // This request has an empty body and just the flag set, while `over` has no flag and is one byte
  // past the cap. Either one alone must lead to 413.
  auto flagged = f.post("/mapply");
  flagged.body_too_large = true;  // what the host's body reader sets when it stops reading
  auto over = f.post("/mstage", Bytes(kMaxRequestBytes + 1, 0));
  for (auto* r : {&flagged, &over}) {
    auto res = f.send(*r);
    EXPECT_EQ(res.status, 413);
    EXPECT_TRUE(res.allow_origin);
    EXPECT_TRUE(res.body.empty());
  }
  // The origin, secret and name checks still come first.
  flagged.headers[0].second = "wrong";
  EXPECT_EQ(f.send(flagged).status, 404);
  // The first two requests had a valid secret and a valid name, but a body over the cap keeps them
  // out of the log as well.
  EXPECT_TRUE(f.smoke->snapshot().ops.empty());
}

#ifdef NORVANE_TEST_HOOKS
// The program's end does not wait for a statement: the endpoint goes at once, the statement is interrupted and its
// caller answered.
TEST(MirrorEndpoint, StoppingInterruptsARunningStatementWithoutWaitingForIt) {
  Fixture f(EndpointMode::direct);
  // A second owner beside the fixture's. The endpoint is destroyed when both have let go, which
  // the test does by hand further down.
  auto endpoint = f.endpoint;
  Bytes open = f.send(f.post("/open")).body;
  Reader r{std::span<const std::uint8_t>(open).subspan(1)};
  std::string session;
  r.read_text(session);
  auto started = std::make_shared<std::promise<void>>();
  // A promise can be set just once. That holds because the queued request below is a `run`, which
  // does not reach the step "rows".
  set_fault_hook([started](std::string_view step) {
    if (step == "rows") started->set_value();
  });
  auto answer = std::make_shared<std::promise<SchemeResponse>>();
  endpoint->mirror_serve_request(
      f.post("/rows", encode_direct_single(session, {false, {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                             "FROM c) SELECT max(x) FROM c", {}}})),
      [answer](SchemeResponse res) { answer->set_value(std::move(res)); });
  // Waits behind the endless query, so it has not begun when the endpoint goes away and gets a
  // different answer from the running one.
  auto queued = std::make_shared<std::promise<SchemeResponse>>();
  endpoint->mirror_serve_request(f.post("/run", encode_direct_single(session, {false, {"SELECT 1", {}}})),
                                 [queued](SchemeResponse res) { queued->set_value(std::move(res)); });
  // Without this wait the endpoint could stop before the query had begun, and the reply would be
  // "storage stopped" instead of an interrupt.
  started->get_future().get();
  set_fault_hook(nullptr);
  f.endpoint.reset();
  // Drops the last reference the test holds, with the query still running.
  endpoint.reset();
  auto res = answer->get_future().get();
  // The code is the same as for a statement that ran out of time, but the text differs, so a
  // caller can tell the two apart.
  EXPECT_EQ(reply_failure(res.body), (MirrorError{SQLITE_INTERRUPT, "interrupted", -1}));
  EXPECT_EQ(reply_failure(queued->get_future().get().body), (MirrorError{1, "storage stopped", -1}));
}
#endif

// A search made stale by the next keystroke: `read` runs like `rows` under a tag, `cancel` stops a session's reads
// up to a tag, the running one included, and is answered at once rather than behind the read in the queue.
struct ReadFixture : Fixture {
  std::string session;
  // The base has to start the endpoint in direct mode first, because `open` is not served in
  // mirror mode.
  ReadFixture() : Fixture(EndpointMode::direct) { session = open_session(); }

  // Can be called again for a second session. The first one stays usable, which the cancel test
  // relies on.
  std::string open_session() const {
    Bytes open = send(post("/open")).body;
    Reader r{std::span<const std::uint8_t>(open).subspan(1)};
    std::string id;
    r.read_text(id);
    return id;
  }
  // Puts the 32-bit tag in front of the body, the layout `read` and `cancel` have in common.
  static Bytes tagged(std::uint32_t tag, const Bytes& rest) {
    Bytes out;
    put_u32(out, tag);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }
  SchemeRequest read(std::uint32_t tag, std::string sql) const {
    return post("/read", tagged(tag, encode_direct_single(session, {false, {std::move(sql), {}}})));
  }
  // After the tag the session id is sent as raw bytes up to the end of the body, without the
  // length prefix a text has elsewhere.
  SchemeRequest cancel(const std::string& of, std::uint32_t tag) const {
    return post("/cancel", tagged(tag, Bytes(of.begin(), of.end())));
  }
};

// Shares its code with other interrupts, so the text is what marks a read as cancelled.
const MirrorError kCancelled{SQLITE_INTERRUPT, "read cancelled", -1};

TEST(MirrorEndpoint, ACancelStopsOnlyTheReadsItNames) {
  // A cancel at tag 5 stops the reads tagged 5 and 2 but not 6. A tag of 9 would cover a read at
  // 5, yet it has no effect when given for another session, nor on `rows`, which carries no tag.
  struct Case {
    const char* name;
    bool other_session;
    std::uint32_t cancel_tag;
    const char* op;
    std::uint32_t read_tag;
    bool stopped;
  } cases[] = {
      {"a read at the cancelled tag", false, 5, "/read", 5, true},
      {"an older read", false, 5, "/read", 2, true},
      {"a newer read", false, 5, "/read", 6, false},
      {"a read of another session", true, 9, "/read", 5, false},
      {"plain rows of the session", false, 9, "/rows", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, because a cancel is remembered by the endpoint and would reach
    // into the next one.
    ReadFixture f;
    std::string target = c.other_session ? f.open_session() : f.session;
    // The cancel is sent and answered before the read exists, so it has to be kept for reads that
    // arrive after it. It succeeds although there is nothing to stop.
    auto cancelled = f.send(f.cancel(target, c.cancel_tag));
    EXPECT_EQ(cancelled.status, 200);
    EXPECT_EQ(reply_failure(cancelled.body), std::nullopt);
    SchemeRequest req = std::string(c.op) == "/read"
                            ? f.read(c.read_tag, "SELECT 41 + 1")
                            : f.post("/rows", encode_direct_single(f.session, {false, {"SELECT 41 + 1", {}}}));
    auto res = f.send(req);
    if (c.stopped) {
      EXPECT_EQ(reply_failure(res.body), kCancelled);
    } else {
      auto rows = read_rows_reply(res.body);
      ASSERT_TRUE(std::holds_alternative<Rows>(rows));
      EXPECT_EQ(std::get<Rows>(rows).rows, (std::vector<std::vector<MirrorValue>>{{MirrorValue(std::int64_t{42})}}));
    }
  }
}

TEST(MirrorEndpoint, ACancelWithoutATagIsRefusedAndStopsNothing) {
  ReadFixture f;
  // Two bytes cannot hold the four of a tag, so the request fails in decoding and no cancel is
  // noted.
  EXPECT_EQ(reply_failure(f.send(f.post("/cancel", Bytes{0, 0})).body), (MirrorError{1, "short payload", -1}));
  EXPECT_EQ(reply_failure(f.send(f.read(1, "SELECT 1")).body), std::nullopt);
}

#ifdef NORVANE_TEST_HOOKS
TEST(MirrorEndpoint, ACancelInterruptsTheRunningReadAndTheQueueGoesOn) {
  ReadFixture f;
  auto started = std::make_shared<std::promise<void>>();
  // Reports the moment the read begins. The hook is removed before the second read of this test,
  // which would otherwise set the promise again.
  set_fault_hook([started](std::string_view step) {
    if (step == "read") started->set_value();
  });
  auto answer = std::make_shared<std::promise<SchemeResponse>>();
  f.endpoint->mirror_serve_request(
      f.read(3, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c"),
      [answer](SchemeResponse res) { answer->set_value(std::move(res)); });
  auto queued = std::make_shared<std::promise<SchemeResponse>>();
  f.endpoint->mirror_serve_request(f.post("/rows", encode_direct_single(f.session, {false, {"SELECT 7", {}}})),
                                   [queued](SchemeResponse res) { queued->set_value(std::move(res)); });
  // Makes sure the cancel meets a running statement, not one still in the queue, where it would be
  // stopped before starting.
  started->get_future().get();
  set_fault_hook(nullptr);
  // Answered while the read still runs: the SQL thread is busy with it.
  EXPECT_EQ(reply_failure(f.send(f.cancel(f.session, 3)).body), std::nullopt);
  EXPECT_EQ(reply_failure(answer->get_future().get().body), kCancelled);
  // The request queued behind the cancelled read still runs and gives its row, so the interrupt
  // hit just the one statement.
  auto rows = read_rows_reply(queued->get_future().get().body);
  ASSERT_TRUE(std::holds_alternative<Rows>(rows));
  EXPECT_EQ(std::get<Rows>(rows).rows, (std::vector<std::vector<MirrorValue>>{{MirrorValue(std::int64_t{7})}}));
  // The flag went with the read it stopped.
  EXPECT_EQ(reply_failure(f.send(f.read(4, "SELECT 1")).body), std::nullopt);
}
#endif

TEST(StorageConnection, EscapesItsTextsAsJson) {
  // A quote, a backslash and a newline must be escaped in JSON. "</script>" needs no escaping
  // there and comes out unchanged.
  StorageConnection c{"qbsql://x\"y", "s\\", "body\n", "</script>"};
  EXPECT_EQ(storage_connection_json(c), R"({"url":"qbsql://x\"y","secret":"s\\","transport":"body\n","mode":"</script>"})");
}

TEST(MirrorEndpoint, WithoutASmokeLogNothingIsRecorded) {
  DataDir dir;
  // The log is optional: a null pointer has to be accepted both at the start and when a request is
  // served.
  auto endpoint = MirrorEndpoint::start(dir.path, kOrigin, nullptr, EndpointMode::mirror);
  SchemeRequest r;
  r.method = "POST";
  r.path = "/mstate";
  r.origin = kOrigin;
  // The secret is the one header given, so a request without a content type is accepted too.
  r.headers = {{"x-qb-secret", endpoint->connection().secret}};
  std::promise<SchemeResponse> p;
  endpoint->mirror_serve_request(r, [&](SchemeResponse res) { p.set_value(std::move(res)); });
  EXPECT_EQ(p.get_future().get().status, 200);
}

}  // namespace
}  // namespace norvane::mirror
