/*
 * Takes requests on the caller's thread, answers refusals there and queues the rest for one
 * detached thread that owns the store. mirror_serve_request pushes a MirrorRequest under the
 * state's mutex and wakes sql_thread_loop, which serves the queue in arrival order through
 * handle_op and replies through the request's responder. Both threads share one State by
 * shared_ptr, so the loop can finish after the endpoint is gone. After stop() the loop closes the
 * store, answers what is still queued and then makes the ended future ready.
 */
#include "mirror/endpoint.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "mirror/operations.h"
#include "mirror/smoke.h"
#include "mirror/store.h"

namespace norvane::mirror {

namespace {

constexpr const char* kOctetStream = "application/octet-stream";

struct MirrorRequest {
  std::string op;
  std::vector<std::uint8_t> body;
  std::optional<std::string> smoke_op;  // kept only while the smoke log exists
  MirrorResponder respond;
};

// Every answer of the endpoint has these fixed headers. Only a wrong or missing origin is answered without CORS: the
// page can read the status of any other refusal, while other origins learn nothing.
SchemeResponse mirror_response(int status, bool allow_origin, std::vector<std::uint8_t> body = {}) {
  SchemeResponse r;
  r.status = status;
  r.content_type = kOctetStream;
  r.headers = {{"Cache-Control", "no-store"}};
  r.allow_origin = allow_origin;
  r.body = std::move(body);
  return r;
}

SchemeResponse mirror_preflight_response() {
  // The secret travels in a header of its own, which makes a browser ask for permission first; it
  // may keep this answer for 600 seconds.
  SchemeResponse r = mirror_response(204, true);
  r.headers.insert(r.headers.end(), {{"Access-Control-Allow-Methods", "POST"},
                                     {"Access-Control-Allow-Headers", "x-qb-secret, content-type"},
                                     {"Access-Control-Max-Age", "600"}});
  return r;
}

// An empty string passes, so the caller tests for emptiness itself.
bool visible_ascii(const std::string& s) {
  for (unsigned char c : s) {
    if (!(c == '\t' || (c >= 32 && c <= 126))) return false;
  }
  return true;
}

// Lengths first, then every byte pair folded into one accumulator without stopping early, so the time taken does
// not tell where the first difference lies.
bool secret_matches(const std::string& given, const std::string& secret) {
  if (given.size() != secret.size()) return false;
  // volatile makes the compiler carry out each update, so the loop cannot be turned into one that
  // leaves at the first difference.
  volatile unsigned char acc = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    acc = acc | static_cast<unsigned char>(given[i] ^ secret[i]);
  return acc == 0;
}

// The request's names are lowered but `name` is not, so pass it in lower case. The result points
// into the request and dies with it. Sizes are compared first because std::equal reads as many
// characters of `name` as the key has.
const std::string* find_header(const SchemeRequest& r, std::string_view name) {
  for (const auto& [k, v] : r.headers) {
    if (k.size() == name.size() &&
        std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) { return std::tolower(a) == b; }))
      return &v;
  }
  return nullptr;
}

// "/mapply?x=1" gives "mapply", while "/mapply/" gives "mapply/", which matches no operation. A
// path without a leading "/" gives "", which is refused the same way.
std::string operation_name(const SchemeRequest& r) {
  std::string path = r.path.substr(0, r.path.find('?'));
  if (path.empty()) path = "/";
  if (path[0] != '/') return "";
  return path.substr(1);
}

}  // namespace

// The mutex guards queue and closed. The folder, origin, secret and smoke log are set before the
// thread starts and not changed later, so both threads read them without it.
struct MirrorEndpoint::State {
  std::filesystem::path data_dir;
  std::string origin;
  std::string secret;
  std::shared_ptr<SmokeLog> smoke;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<MirrorRequest> queue;
  bool closed = false;  // no more requests are taken
  // Atomic because the store's connections watch it through a pointer without taking the mutex.
  std::atomic<bool> stopping{false};
  ReadCancels cancels;
  std::promise<void> end;
  std::shared_future<void> ended = end.get_future().share();

  // Moves the responder out, so a request can be answered once. Error frames also go out with
  // status 200.
  void mirror_respond(MirrorRequest& request, std::vector<std::uint8_t> reply) {
    if (request.smoke_op && smoke) smoke->record_op(*request.smoke_op);
    auto done = std::move(request.respond);
    done(mirror_response(200, true, std::move(reply)));
  }

  void sql_thread_loop() {
    MirrorStore store(data_dir);
    store.stopping = &stopping;
    store.cancels = &cancels;
    for (;;) {
      MirrorRequest request;
      {
        // The lock ends with this block, so new requests can queue up while a statement runs.
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return closed || !queue.empty(); });
        // Tested before the queue is looked at: after a stop, waiting requests are not run but
        // refused below.
        if (closed) break;
        request = std::move(queue.front());
        queue.pop_front();
      }
      std::vector<std::uint8_t> reply;
      // An exception that left this thread would end the program, so it becomes an error frame and
      // the loop goes on.
      try {
        auto served = handle_op(store, request.op, request.body);
        reply = served ? std::move(*served) : reply_error(1, "internal error", -1);
      } catch (...) {
        reply = reply_error(1, "internal error", -1);
      }
      mirror_respond(request, std::move(reply));
    }
    // Closed before the promise is fulfilled, so whoever waits on ended() finds the store's files
    // released.
    close_store(store);
    std::deque<MirrorRequest> left;
    {
      std::lock_guard lock(mutex);
      left.swap(queue);
    }
    for (auto& request : left) mirror_respond(request, reply_error(1, "storage stopped", -1));
    end.set_value();
  }
};

std::string storage_connection_json(const StorageConnection& c) {
  // ordered_json keeps the order of insertion; the plain json type would sort the keys.
  nlohmann::ordered_json j;
  j["url"] = c.url;
  j["secret"] = c.secret;
  j["transport"] = c.transport;
  j["mode"] = c.mode;
  return j.dump();
}

std::shared_ptr<MirrorEndpoint> MirrorEndpoint::start(const std::filesystem::path& data_dir,
                                                      std::string allowed_origin, std::shared_ptr<SmokeLog> smoke,
                                                      EndpointMode mode) {
  return start_sql_thread(data_dir, std::move(allowed_origin), std::move(smoke), mode, random_hex(32));
}

#ifdef NORVANE_TEST_HOOKS
std::shared_ptr<MirrorEndpoint> MirrorEndpoint::start_with_secret(const std::filesystem::path& data_dir,
                                                                  std::string allowed_origin,
                                                                  std::shared_ptr<SmokeLog> smoke, EndpointMode mode,
                                                                  std::string secret) {
  return start_sql_thread(data_dir, std::move(allowed_origin), std::move(smoke), mode, std::move(secret));
}
#endif

std::shared_ptr<MirrorEndpoint> MirrorEndpoint::start_sql_thread(const std::filesystem::path& data_dir,
                                                                 std::string allowed_origin,
                                                                 std::shared_ptr<SmokeLog> smoke, EndpointMode mode,
                                                                 std::string secret) {
  std::shared_ptr<MirrorEndpoint> endpoint(new MirrorEndpoint());
  endpoint->mode_ = mode;
  for (auto op : mode == EndpointMode::direct ? direct_ops() : mirror_ops()) endpoint->ops_.emplace_back(op);
  auto state = std::make_shared<State>();
  state->data_dir = data_dir;
  state->origin = std::move(allowed_origin);
  state->secret = std::move(secret);
  state->smoke = std::move(smoke);
  try {
    // The lambda holds its own shared_ptr, which keeps State alive until the loop returns.
    std::thread([state] {
      pthread_setname_np(pthread_self(), "qb-sql");
      state->sql_thread_loop();
    }).detach();
  } catch (const std::system_error&) {
    throw std::runtime_error("the SQL thread did not start");
  }
  // Set after the thread has started: if the start throws, the destructor's stop() finds no state
  // and returns.
  endpoint->state_ = std::move(state);
  return endpoint;
}

MirrorEndpoint::~MirrorEndpoint() { stop(); }

void MirrorEndpoint::stop() {
  if (!state_) return;
  {
    // Set under the mutex so that the loop cannot miss the wake-up between testing its condition
    // and going to sleep. Calling stop() again, as the destructor may, changes nothing.
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->stopping = true;
  state_->wake.notify_all();
}

std::shared_future<void> MirrorEndpoint::ended() const { return state_->ended; }

StorageConnection MirrorEndpoint::connection() const {
  return StorageConnection{kStorageUrl, state_->secret, "body", mode_ == EndpointMode::direct ? "direct" : "mirror"};
}

void MirrorEndpoint::mirror_serve_request(SchemeRequest request, MirrorResponder done) {
  const std::string& origin = state_->origin;
  std::string given = request.origin;
  if (given.empty()) {
    if (auto h = find_header(request, "origin")) given = *h;
  }
  if (given.empty() || !visible_ascii(given) || given != origin) return done(mirror_response(404, false));
  if (request.method == "OPTIONS") return done(mirror_preflight_response());
  if (request.method != "POST") return done(mirror_response(404, true));
  const std::string* secret = find_header(request, "x-qb-secret");
  // A missing header counts as an empty string and fails on length against the 64 digits that
  // start() makes.
  if (!secret_matches(secret ? *secret : std::string(), state_->secret)) return done(mirror_response(404, true));
  std::string op = operation_name(request);
  if (std::find(ops_.begin(), ops_.end(), op) == ops_.end()) return done(mirror_response(404, true));
  if (request.body_too_large || request.body.size() > kMaxRequestBytes) return done(mirror_response(413, true));

  MirrorRequest queued;
  queued.op = op;
  queued.body = std::move(request.body);
  if (state_->smoke) queued.smoke_op = op;
  queued.respond = std::move(done);
  // Answered here: queued, it would wait behind the very read it stops.
  if (op == "cancel") {
    auto tag = decode_cancel(queued.body);
    if (tag) state_->cancels.cancel(tag->session, tag->tag);
    return state_->mirror_respond(queued, tag ? reply_ok() : reply_error(1, kShortPayload, -1));
  }
  {
    // Unlocked before the notify so that the woken thread need not wait for the mutex. When
    // closed, the request was not moved and still holds its responder for the refusal below.
    std::unique_lock lock(state_->mutex);
    if (!state_->closed) {
      state_->queue.push_back(std::move(queued));
      lock.unlock();
      state_->wake.notify_one();
      return;
    }
  }
  state_->mirror_respond(queued, reply_error(1, "storage stopped", -1));
}

}  // namespace norvane::mirror
