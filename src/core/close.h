// The close hand-shake: every close or exit request is held back once, the page is told ("qb://close-requested")
// and gets 5 seconds to flush; close_ready or the fallback then ends the process with code 0. Only the updater's
// restart code passes unheld.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "core/app_handle.h"

namespace norvane {

inline constexpr const char* kCloseRequestedEvent = "qb://close-requested";
inline constexpr const char* kPauseEvent = "qb://pause";
inline constexpr int kRestartExitCode = 2147483647;

// Only moves forward: (false, false), (true, false), (true, true).
struct CloseState {
  std::mutex mutex;
  bool requested = false;
  bool done = false;
  // How long the page may take; fixed at 5 s in the program, shorter only in unit tests.
  std::chrono::milliseconds fallback_delay{5000};
};

// True: hold the close or exit request back.
bool close_requested(AppHandle& app);
void close_ready(AppHandle& app);
void finish_close(AppHandle& app);
void close_fallback_timer(std::shared_ptr<AppHandle> app);

struct RunEvent {
  enum class Kind { exit_requested, other };
  Kind kind = Kind::other;
  std::optional<int> code;  // none when the request carries no code (a signal, the last window closing)
  bool prevented = false;
};

void on_exit_requested(AppHandle& app, RunEvent& event);

}  // namespace norvane
