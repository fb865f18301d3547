/*
 * Holds back close and exit requests until the page reports ready or a timer runs out, then
 * requests exit with code 0. The ways to finish all go through mark_done on the shared CloseState,
 * so the first one ends the hand-shake and later ones do nothing.
 */
#include "core/close.h"

#include <cstdlib>
#include <thread>

namespace norvane {
namespace {

std::shared_ptr<CloseState> close_state(AppHandle& app) { return app.states().get<CloseState>(); }

// The one test-and-set that ends the hand-shake; exactly one caller gets true.
bool mark_done(CloseState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.requested || state.done) return false;
  state.done = true;
  return true;
}

}  // namespace

bool close_requested(AppHandle& app) {
  auto state = close_state(app);
  if (!state) return false;
  {
    std::lock_guard lock(state->mutex);
    if (state->done) return false;
    if (state->requested) return true;
    // Set under the lock, so two requests at once start one timer and emit one event.
    state->requested = true;
  }
  try {
    std::thread(close_fallback_timer, app.shared_from_this()).detach();
  } catch (const std::system_error&) {
    std::abort();  // without the fallback the window could stay open forever
  }
  if (app.emit(kCloseRequestedEvent, nullptr)) return true;
  // When emit returns false the exit does not wait for the timer. The lock was released above
  // because mark_done takes the same non-recursive mutex.
  if (mark_done(*state)) app.request_exit(0);
  return true;
}

void close_ready(AppHandle& app) {
  auto state = close_state(app);
  if (state && mark_done(*state)) app.request_exit(0);
}

void finish_close(AppHandle& app) { close_ready(app); }

void close_fallback_timer(std::shared_ptr<AppHandle> app) {
  auto state = close_state(*app);
  std::this_thread::sleep_for(state ? state->fallback_delay : std::chrono::milliseconds(5000));
  finish_close(*app);
}

void on_exit_requested(AppHandle& app, RunEvent& event) {
  if (event.kind != RunEvent::Kind::exit_requested) return;
  if (event.code == kRestartExitCode) return;
  if (close_requested(app)) event.prevented = true;
}

}  // namespace norvane
