// The command-table entries of the token and AI key stores, the dropped files and the save dialog: thin adapters
// from a call to the bodies in token_store, ai_key_store, file_drop and files.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/dispatcher.h"
#include "updates/updater.h"

namespace norvane {

Answer token_get_command(CommandContext& context);
Answer token_set_command(CommandContext& context);
Answer token_clear_command(CommandContext& context);
Answer ai_key_get_command(CommandContext& context);
Answer ai_key_set_command(CommandContext& context);
Answer ai_key_clear_command(CommandContext& context);
Answer save_file_command(CommandContext& context);          // a task
// The clipboard's picture as raw PNG bytes, or null when it holds none (blocking: GTK answers on the main thread).
Answer clipboard_image_command(CommandContext& context);
Answer dropped_file_read_command(CommandContext& context);  // a task

// What the update commands work with: the compiled-in updater block, this program's version, and the
// self-contained install it runs from, if any. Registered at start-up as a managed state.
struct UpdaterSetup {
  updates::UpdaterSettings settings;
  updates::Version running;
  std::optional<std::filesystem::path> root;
  // Held by the clean-up at start and by an install, so the clean-up never takes an install's staging folder.
  std::mutex root_busy;
};
void fill_updater_setup(UpdaterSetup& setup, const ShellConfig& config, const std::filesystem::path& program);

Answer update_check_command(CommandContext& context);    // a task
Answer update_install_command(CommandContext& context);  // a task; restarts on success

// Registers a drop on window main and, when a file was kept, emits "norvane://file-drop" (a failed emission is
// ignored). For the window-event handler's files_dropped case.
void register_file_drop(AppHandle& app, double x, double y, const std::vector<std::string>& paths);

#ifdef NORVANE_TEST_HOOKS
// Test builds only: {x, y, paths} registered as a drop on window main, since the main window reports none.
Answer test_drop_files_command(CommandContext& context);
#endif

}  // namespace norvane
