// The host's spine: process start to running event loop. run_app registers the plug-ins, managed states, schemes,
// command handler and window handlers, builds the compiled-in configuration on an 8 MiB thread, builds the shell
// (which runs setup_app) and runs the event loop until an exit passes the close hand-shake.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"

namespace norvane {

class ShellApp;

inline constexpr const char* kBuildFailed = "error while building the Norvane app";
inline constexpr const char* kStackThreadFailed = "unable to create thread with 8MiB stack";
inline constexpr size_t kConfigThreadStack = 8388608;

int run_app(int argc, char** argv);

struct SmokeMode;  // present only in smoke runs
std::string setup_app(ShellApp& app, std::shared_ptr<SmokeMode> smoke);

void single_instance_callback(AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

// Runs body on a new thread with an 8 MiB stack and waits for it; false when the thread could not be created.
bool run_on_large_stack(const std::function<void()>& body);

}  // namespace norvane
