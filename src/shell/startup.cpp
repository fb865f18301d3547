#include "shell/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "commands/credential_store.h"
#include "commands/file_drop.h"
#include "core/close.h"
#include "core/dispatcher.h"
#include "core/native_commands.h"
#include "core/oauth.h"
#include "core/web_origin.h"
#include "core/window_events.h"
#include "mirror/endpoint.h"
#include "mirror/smoke.h"
#include "shell/mirror_scheme.h"
#include "shell/shell_app.h"
#include "shell/shell_window.h"
#include "shell/single_instance.h"
#include "shell/test_hooks.h"
#include "system/clipboard_image_gtk.h"
#include "system/save_dialog_gtk.h"

namespace norvane {

struct SmokeMode {
  std::filesystem::path report_path;
  std::shared_ptr<SmokeLog> log;
  std::string run_id = smoke_run_id();  // handed to the page, which writes it back into the store
};

namespace {

constexpr std::chrono::seconds kShowFallback{5};

void show_fallback_thread(std::weak_ptr<WindowHandle> window) {
  std::this_thread::sleep_for(kShowFallback);
  if (auto handle = window.lock()) handle->show();
}

std::filesystem::path running_program() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

// The release an update replaced goes once the new one runs; off the start's path, since it may be large.
void start_release_cleanup(std::shared_ptr<UpdaterSetup> updater) {
  try {
    std::thread([updater] {
      std::lock_guard busy(updater->root_busy);
      updates::remove_old_releases(*updater->root);
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

bool run_on_large_stack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kConfigThreadStack);
  pthread_t thread;
  auto entry = +[](void* data) -> void* {
    (*static_cast<const std::function<void()>*>(data))();
    return nullptr;
  };
  int created = pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attributes);
  if (created != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

void single_instance_callback(AppHandle& app, const std::vector<std::string>&, const std::string&) {
  focus_main_window(app);
}

std::string setup_app(ShellApp& app, std::shared_ptr<SmokeMode> smoke) {
  std::error_code error;
  std::filesystem::create_directories(app.paths().data_dir, error);
  if (error) return "the application data folder cannot be created: " + error.message();

  std::shared_ptr<SmokeLog> log = smoke ? smoke->log : nullptr;
  std::shared_ptr<mirror::MirrorEndpoint> endpoint;
  try {
    endpoint = mirror::MirrorEndpoint::start(app.paths().data_dir, kWebOrigin, log, mirror::EndpointMode::direct);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  app.states().manage(endpoint);
  if (smoke) {
    SmokeTiming timing;
#ifdef NORVANE_TEST_HOOKS
    // Test builds may give up sooner, so a run that can never pass is seen to fail in reasonable time.
    if (const char* ms = std::getenv("NORVANE_TEST_SMOKE_GIVE_UP_MS"); ms && *ms)
      timing.give_up = std::chrono::milliseconds(std::strtoull(ms, nullptr, 10));
#endif
    start_smoke_thread(app.paths().data_dir, smoke->report_path, smoke->log, smoke->run_id, timing);
  }

  WindowConfig config;
  config.label = kMainWindowLabel;
  config.url = kStartPage;
  if (smoke) config.url += "?smoke=" + smoke->run_id;
  config.title = "Norvane";
  config.width = 1200;
  config.height = 800;
  config.min_width = 720;
  config.min_height = 480;
  config.visible = false;
  config.native_file_drop = false;
  config.on_navigation = [&app](const std::string& address) { return navigation_allowed(app.opener(), address); };
  config.on_new_window = [&app](const std::string& address) { open_link_quietly(app.opener(), address); };
  if (std::string failed = app.build_window(config); !failed.empty()) return failed;

  try {
    std::thread(show_fallback_thread, std::weak_ptr<WindowHandle>(app.window(kMainWindowLabel))).detach();
  } catch (const std::system_error&) {
    std::abort();
  }
  return "";
}

int run_app(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);

  // The session token's credential store comes first; without one the app still opens and the token commands fail.
  if (auto reason = install_system_credential_store()) {
    std::fprintf(stderr, "credential store unavailable: %s\n", reason->c_str());
  }

  std::shared_ptr<SmokeMode> smoke;
  if (auto report = smoke_report_path(args)) smoke = std::make_shared<SmokeMode>(SmokeMode{*report, std::make_shared<SmokeLog>()});

  std::unique_ptr<AppContext> context;
  std::string context_error;
  bool ran = run_on_large_stack([&] {
    try {
      context = context_thread_body(std::make_unique<EmbeddedAssets>(load_embedded_assets()));
    } catch (const std::exception& failure) {
      context_error = failure.what();
    }
  });
  if (!ran) {
    std::fprintf(stderr, "%s\n", kStackThreadFailed);
    return 1;
  }
  if (!context) {
    std::fprintf(stderr, "%s: %s\n", kBuildFailed, context_error.c_str());
    return 1;
  }

  auto paths = resolve_profile_paths(context->config.identifier);
  if (!paths) {
    std::fprintf(stderr, "%s: the application data folder cannot be resolved\n", kBuildFailed);
    return 1;
  }
  // A second start hands its arguments to the running instance and ends before building anything. A smoke run
  // needs the profile to itself: finding another instance there is its failure, reported like any other.
  auto guard = SingleInstance::claim(context->config.identifier, paths->data_dir.string(), args, !smoke);
  if (!guard) {
    if (smoke) {
      std::fprintf(stderr, "%s\n", kSmokeInstanceRunning);
      return smoke_write_report(smoke->report_path, smoke_failed_report(kSmokeInstanceRunning)) == 0 ? 0 : 1;
    }
    return 0;
  }

  auto app = std::make_shared<ShellApp>(std::move(context), *paths);
  std::weak_ptr<ShellApp> weak_app = app;
  guard->listen([weak_app](std::vector<std::string> second_args, std::string cwd) {
    if (auto running = weak_app.lock()) single_instance_callback(*running, second_args, cwd);
  });
  app->set_window_state_file(paths->config_dir / ".window-state.json");

  app->states().manage(std::make_shared<CloseState>());
  app->states().manage(std::make_shared<updates::Pending>());
  app->states().manage(std::make_shared<OAuthState>());
  app->states().manage(std::make_shared<DropState>());
  auto updater = std::make_shared<UpdaterSetup>();
  fill_updater_setup(*updater, app->context().config, running_program());
  app->states().manage(updater);
  if (smoke) app->states().manage(smoke->log);
  if (updater->root) start_release_cleanup(updater);
  app->states().manage<SaveDialog>(std::make_shared<GtkSaveDialog>());
  app->states().manage<ClipboardImageReader>(std::make_shared<GtkClipboardImageReader>());
  register_mirror_scheme(*app);
  app->set_command_table(&host_commands());
  app->on_window_event(on_window_event);
  app->on_run_event(on_exit_requested);

  std::string failed = app->build([smoke](ShellApp& shell) { return setup_app(shell, smoke); });
  if (!failed.empty()) {
    std::fprintf(stderr, "%s: %s\n", kBuildFailed, failed.c_str());
    return 1;
  }
  start_test_hooks(*app);
  int code = app->run();

  if (code == kRestartExitCode) {
    // The updater's restart, once this one has let go of its window and guard: the release `current` now names
    // (/proc/self/exe is still the old program), or the same program where it is not a self-contained install.
    std::string next = updater->root ? (*updater->root / "current" / updates::kProgramName).string() : "/proc/self/exe";
    app.reset();
    guard.reset();
    execv(next.c_str(), argv);
    execv("/proc/self/exe", argv);  // the new release would not start: the old one is still there
    return 0;
  }
  return code;
}

}  // namespace norvane
