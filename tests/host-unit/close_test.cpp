/*
 * Drives the close hand-shake against a fake app that records emitted events and exit codes. A
 * close or exit request is held while the page is told by an event; then the page's close_ready, a
 * failed emission or a timed fallback ends the app with code 0, and only the first of them counts.
 * Each test has its own app, some with a short fallback delay. The later tests reach the same
 * state through run events and window events.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/close.h"
#include "core/window_events.h"
#include "fake_app.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;
using testing::app_with_close_state;

WindowEvent event_of(WindowEvent::Kind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

const std::vector<std::string> kOneCloseEvent = {"qb://close-requested"};

TEST(CloseHandshake, HoldsTheFirstCloseAndTellsThePageOnce) {
  auto app = app_with_close_state();
  // True means the close is held back, false that it may go ahead.
  EXPECT_TRUE(close_requested(*app));
  EXPECT_TRUE(close_requested(*app));  // a second close while one is under way
  EXPECT_EQ(app->event_names(), kOneCloseEvent);
  EXPECT_TRUE(app->emitted[0].second.is_null());
  EXPECT_TRUE(app->exit_codes().empty());
}

TEST(CloseHandshake, CloseReadyEndsItWithExitCodeZeroExactlyOnce) {
  auto app = app_with_close_state();
  close_requested(*app);
  // The first call takes the exit; the second close_ready and the direct finish_close find the
  // hand-shake done and add no exit code.
  close_ready(*app);
  close_ready(*app);
  finish_close(*app);
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  // Once done, every close or exit request passes.
  EXPECT_FALSE(close_requested(*app));
  EXPECT_EQ(app->event_names(), kOneCloseEvent);
}

TEST(CloseHandshake, CloseReadyWithoutARequestDoesNothing) {
  auto app = app_with_close_state();
  // An early close_ready must not mark the hand-shake as done, or the next close would pass
  // without the page being told.
  close_ready(*app);
  EXPECT_TRUE(app->exit_codes().empty());
  EXPECT_TRUE(app->event_names().empty());
  // The hand-shake still works afterwards.
  EXPECT_TRUE(close_requested(*app));
  EXPECT_EQ(app->event_names(), kOneCloseEvent);
}

TEST(CloseHandshake, AFailedEmissionExitsAtOnceAndTheFallbackFindsItDone) {
  auto app = app_with_close_state(50ms);
  app->emit_succeeds = false;
  // The request is still held although the page could not be told, because the hand-shake itself
  // has already asked for the exit.
  EXPECT_TRUE(close_requested(*app));
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  std::this_thread::sleep_for(300ms);  // let the fallback run; it must not exit a second time
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
}

TEST(CloseHandshake, ThePageThatNeverAnswersIsClosedByTheFallback) {
  auto app = app_with_close_state(100ms);
  // Taken before the request, so the measured time cannot come out shorter than the fallback's
  // delay. The 10 s below is only a limit for a failing run.
  auto started = std::chrono::steady_clock::now();
  close_requested(*app);
  ASSERT_TRUE(app->wait_for_exit(10s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
}

// With a 1 ms fallback, eight threads call close_ready at about the moment the timer fires. Twenty
// rounds give different interleavings a chance, and each must leave a single exit code.
TEST(CloseHandshake, CloseReadyRacingTheFallbackExitsOnce) {
  for (int round = 0; round < 20; ++round) {
    auto app = app_with_close_state(1ms);
    close_requested(*app);
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) racers.emplace_back([&] { close_ready(*app); });
    for (auto& racer : racers) racer.join();
    // Gives a late fallback time to run, so that a second exit would show up in the list.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  }
}

TEST(CloseHandshake, WithoutACloseStateNothingIsHeld) {
  auto app = std::make_shared<testing::FakeApp>();
  EXPECT_FALSE(close_requested(*app));
}

// An empty code is an exit request that carries none. close_events is how many events the page
// should have received.
struct ExitCase {
  const char* name;
  RunEvent::Kind kind;
  std::optional<int> code;
  bool prevented;
  size_t close_events;
};

class ExitRequests : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitRequests, AreHeldUnlessTheyRestart) {
  auto app = app_with_close_state();
  RunEvent event{GetParam().kind, GetParam().code};
  on_exit_requested(*app, event);
  EXPECT_EQ(event.prevented, GetParam().prevented);
  EXPECT_EQ(app->event_names().size(), GetParam().close_events);
}

// The exit code makes no difference, 0 and 3 are held alike, except for kRestartExitCode, which
// passes without telling the page. Run events of another kind are left alone. The names become
// part of the test names, where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    RunEvents, ExitRequests,
    ::testing::Values(ExitCase{"without_a_code", RunEvent::Kind::exit_requested, std::nullopt, true, 1},
                      ExitCase{"with_code_zero", RunEvent::Kind::exit_requested, 0, true, 1},
                      ExitCase{"with_code_three", RunEvent::Kind::exit_requested, 3, true, 1},
                      ExitCase{"with_the_restart_code", RunEvent::Kind::exit_requested, kRestartExitCode, false, 0},
                      ExitCase{"other_run_events", RunEvent::Kind::other, std::nullopt, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExitRequests, TheExitThatEndsTheHandshakePasses) {
  auto app = app_with_close_state();
  RunEvent first{RunEvent::Kind::exit_requested, std::nullopt};
  on_exit_requested(*app, first);
  close_ready(*app);
  // The table above holds this same request with code 0. Here it passes because the hand-shake is
  // done; otherwise the app's own final exit would be held too.
  RunEvent final_exit{RunEvent::Kind::exit_requested, 0};
  on_exit_requested(*app, final_exit);
  EXPECT_FALSE(final_exit.prevented);
}

TEST(WindowEvents, AMinimiseEmitsPauseAndAPlainResizeDoesNot) {
  auto app = app_with_close_state();
  WindowEvent resized = event_of(WindowEvent::Kind::resized);
  on_window_event(*app, *app->main, resized);
  EXPECT_TRUE(app->event_names().empty());
  // The resize event does not say that the window was minimised; that is read from the window.
  // Each resize while it is minimised emits another pause, so two events give two.
  app->main->minimized = true;
  on_window_event(*app, *app->main, resized);
  on_window_event(*app, *app->main, resized);
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"qb://pause", "qb://pause"}));
}

TEST(WindowEvents, ACloseRequestIsPreventedWhileTheHandshakeRuns) {
  auto app = app_with_close_state();
  WindowEvent close = event_of(WindowEvent::Kind::close_requested);
  on_window_event(*app, *app->main, close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_EQ(app->event_names(), kOneCloseEvent);
}

TEST(WindowEvents, AnotherWindowGetsNoneOfThisHandling) {
  auto app = app_with_close_state();
  testing::FakeWindow other("settings");
  // Minimised and asked to close, this window would trigger both reactions if it were the main
  // one.
  other.minimized = true;
  WindowEvent resized = event_of(WindowEvent::Kind::resized);
  WindowEvent close = event_of(WindowEvent::Kind::close_requested);
  on_window_event(*app, other, resized);
  on_window_event(*app, other, close);
  EXPECT_FALSE(close.prevent_close);
  EXPECT_TRUE(app->event_names().empty());
}

}  // namespace
}  // namespace norvane
