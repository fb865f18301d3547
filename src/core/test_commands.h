// Commands that exist only in test builds (NORVANE_TEST_HOOKS): they let the end-to-end tests and benchmarks drive
// the channel's raw bodies, tasks, typed channels and events without a product command that does so.
#pragma once

#include <atomic>

#include "core/dispatcher.h"

namespace norvane {

#ifdef NORVANE_TEST_HOOKS
CommandTable test_commands();
// How many test bodies have run, so a test can see that a refused call ran nothing.
extern std::atomic<uint64_t> test_body_runs;
#endif

}  // namespace norvane
