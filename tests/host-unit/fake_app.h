// An application object for unit tests: records emissions, exit requests and opened addresses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_handle.h"
#include "core/close.h"

namespace norvane::testing {

// An address is stored before the answer is given, so it shows up in addresses() even when failure
// is set. An empty failure means the address was opened.
class RecordingOpener final : public ExternalOpener {
 public:
  std::string open(const std::string& address) override {
    std::lock_guard lock(mutex);
    opened.push_back(address);
    return failure;
  }
  std::vector<std::string> addresses() {
    std::lock_guard lock(mutex);
    // The copy is made under the lock, so a caller can compare it while another thread is still
    // opening addresses.
    return opened;
  }
  std::mutex mutex;
  std::vector<std::string> opened;
  std::string failure;  // what the opener answers
};

class FakeWindow final : public WindowHandle {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  bool is_minimized() override { return minimized; }
  std::string show() override { return record("show"); }
  std::string unminimize() override { return record("unminimize"); }
  std::string set_focus() override { return record("set_focus"); }
  std::string minimize() override { return record("minimize"); }
  std::string set_theme(std::optional<std::string> theme) override { return record("set_theme:" + theme.value_or("system")); }
  // Requests are kept as text in call order and answered with an empty string. Nothing else
  // changes: unminimize() leaves minimized as it was, and set_theme(std::nullopt) is kept as
  // "set_theme:system".
  std::string record(std::string request) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
    return "";
  }
  bool minimized = false;
  std::mutex mutex;
  std::vector<std::string> requests;

 private:
  std::string label_;
};

class FakeApp final : public AppHandle {
 public:
  FakeApp() { main = std::make_shared<FakeWindow>("main"); }

  bool emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    // The event is kept even when emit_succeeds is false, so a test can still see what was
    // attempted.
    emitted.emplace_back(std::string(event), payload);
    return emit_succeeds;
  }
  void request_exit(int code) override {
    {
      std::lock_guard lock(mutex_);
      exits.push_back(code);
    }
    // Notified after the lock is released, so a woken waiter does not block on the mutex straight
    // away.
    changed_.notify_all();
  }
  std::shared_ptr<WindowHandle> window(std::string_view label) override {
    return label == "main" ? main : nullptr;
  }
  ExternalOpener& opener() override { return recording_opener; }
  TaskPool& pool() override { return pool_; }
  BlockingPool& blocking_pool() override { return blocking_; }
  TaskPool& serial_pool() override { return serial_; }

  std::vector<int> exit_codes() {
    std::lock_guard lock(mutex_);
    return exits;
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (auto& [name, payload] : emitted) names.push_back(name);
    return names;
  }
  bool wait_for_exit(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate makes an exit requested before this call count at once and keeps a spurious
    // wake-up from counting. False means the timeout passed with exits still empty.
    return changed_.wait_for(lock, timeout, [this] { return !exits.empty(); });
  }

  bool emit_succeeds = true;
  RecordingOpener recording_opener;
  std::shared_ptr<FakeWindow> main;
  std::vector<std::pair<std::string, Json>> emitted;
  std::vector<int> exits;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Members are destroyed in reverse order, so the pools go first, while the mutex, the condition
  // variable and the recorded lists still exist.
  TaskPool pool_{4};
  BlockingPool blocking_;
  TaskPool serial_{1};
};

// A fake app with CloseState registered, its fallback shortened for the test.
inline std::shared_ptr<FakeApp> app_with_close_state(std::chrono::milliseconds fallback = std::chrono::seconds(30)) {
  auto app = std::make_shared<FakeApp>();
  auto state = std::make_shared<CloseState>();
  // Set before the state is registered, so whoever looks it up through the app already sees the
  // shortened delay.
  state->fallback_delay = fallback;
  app->states().manage(state);
  return app;
}

}  // namespace norvane::testing
