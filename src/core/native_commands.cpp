/*
 * Turns calls from the page into calls to the stores, file, clipboard, drop and updater code, and
 * their results into an Answer of Json, raw bytes or ErrorText. Shared objects are looked up by
 * type in the app's managed states, and a missing one leads to null, an error or a fallback rather
 * than a crash. Where a body reports failure it does so with a non-empty error string, which is
 * tested before the result is used. The two update commands work on the same UpdaterSetup and
 * updates::Pending, so fill_updater_setup has to run before either of them.
 */
#include "core/native_commands.h"

#include <cstdlib>
#include <memory>

#include "commands/ai_key_store.h"
#include "commands/clipboard_image.h"
#include "commands/file_drop.h"
#include "commands/files.h"
#include "commands/token_store.h"
#include "core/close.h"
#include "mirror/smoke.h"
#include "text/utf8.h"

namespace norvane {
namespace {

// An empty string means success and becomes JSON null; any other text reaches the page as the
// command's error.
Answer null_or_error(const std::string& error) {
  if (error.empty()) return Json(nullptr);
  return ErrorText{error};
}

#ifdef NORVANE_TEST_HOOKS
// Test builds only: NORVANE_TEST_SAVE_TO answers every save dialog with that path ("cancel" cancels), so the
// end-to-end tests and benchmarks can save through the real webview without a person at the dialog.
class EnvironmentSaveDialog final : public SaveDialog {
 public:
  explicit EnvironmentSaveDialog(std::string answer) : answer_(std::move(answer)) {}
  SaveChoice choose(const std::string&) override {
    if (answer_ == "cancel") return {SaveChoice::Kind::cancelled, {}, {}};
    return {SaveChoice::Kind::chosen, answer_, {}};
  }

 private:
  std::string answer_;
};
#endif

// The save dialog start-up registered as a managed state (GTK's file chooser; a scripted one in tests).
std::shared_ptr<SaveDialog> save_dialog_of(AppHandle& app) {
#ifdef NORVANE_TEST_HOOKS
  // Read on every call, and an empty value counts as unset, so the registered dialog is used then.
  if (const char* answer = std::getenv("NORVANE_TEST_SAVE_TO"); answer && *answer) {
    return std::make_shared<EnvironmentSaveDialog>(answer);
  }
#endif
  return app.states().get<SaveDialog>();
}

constexpr const char* kNoSaveDialog = "No save dialog is available";

// Stands in when no dialog was registered, for a call that fails before any dialog is needed.
class NoDialog final : public SaveDialog {
 public:
  SaveChoice choose(const std::string&) override { return {SaveChoice::Kind::failed, {}, kNoSaveDialog}; }
};

// A stored secret as the page reads it: the text, null for none, or the store's error.
Answer secret_answer(const std::optional<std::string>& secret, const std::string& error) {
  // The error is tested first, so a failed read is never mistaken for "nothing stored", which is
  // the null below.
  if (!error.empty()) return ErrorText{error};
  if (!secret) return Json(nullptr);
  // The keyring may hold bytes another program wrote; JSON carries text only.
  return Json(text::lenient_utf8(*secret));
}

}  // namespace

Answer token_get_command(CommandContext&) {
  TokenRead read = token_get();
  return secret_answer(read.token, read.error);
}

Answer token_set_command(CommandContext& context) {
  std::string token = context.args.string("token");
  return null_or_error(token_set(token));
}

Answer token_clear_command(CommandContext&) { return null_or_error(token_clear()); }

Answer ai_key_get_command(CommandContext&) {
  SecretRead read = ai_key_get();
  return secret_answer(read.secret, read.error);
}

Answer ai_key_set_command(CommandContext& context) {
  std::string key = context.args.string("key");
  return null_or_error(ai_key_set(key));
}

Answer ai_key_clear_command(CommandContext&) { return null_or_error(ai_key_clear()); }

Answer save_file_command(CommandContext& context) {
  // The file's bytes travel as the raw payload. A JSON payload leaves raw null, and
  // save_file_request is told so separately, because an empty body alone could also be a valid
  // empty file.
  const auto* raw = std::get_if<RawBytes>(&context.call.payload);
  std::span<const uint8_t> body;
  if (raw) body = raw->bytes;
  auto dialog = save_dialog_of(context.app);
  // Lives on the stack for the whole request, so the reference passed below stays valid when no
  // dialog was registered.
  NoDialog none;
  SaveOutcome outcome =
      save_file_request(dialog ? *dialog : none, raw != nullptr, body, context.call.header("x-file-name"));
  if (!outcome.error.empty()) return ErrorText{outcome.error};
  return Json(outcome.written);
}

Answer clipboard_image_command(CommandContext& context) {
  // A missing reader and a clipboard without a picture give the page the same answer, null.
  auto reader = context.app.states().get<ClipboardImageReader>();
  if (!reader) return Json(nullptr);
  std::optional<std::vector<uint8_t>> png = reader->read_png();
  if (!png) return Json(nullptr);
  return RawBytes{std::move(*png)};
}

Answer dropped_file_read_command(CommandContext& context) {
  std::string id = context.args.string("id");
  auto state = context.app.states().get<DropState>();
  // The page names a file only by the id of a registered drop, never by path. An unknown id and a
  // missing DropState end in the same error.
  std::optional<std::string> path = state ? drop_state_lookup(*state, id) : std::nullopt;
  if (!path) return ErrorText{kNotADroppedFile};
  DroppedFileRead read = read_dropped_file(*path);
  if (!read.error.empty()) return ErrorText{read.error};
  return RawBytes{std::move(read.bytes)};
}

void fill_updater_setup(UpdaterSetup& setup, const ShellConfig& config, const std::filesystem::path& program) {
  // The const operator[] must not be used with an absent key, hence the contains test. With no
  // updater block an empty object stands in, so the endpoint list gains nothing and the key is
  // empty.
  const Json& block = config.plugins.contains("updater") ? config.plugins["updater"] : Json::object();
  // Entries that are not strings are skipped, and the rest keep their configured order.
  for (const Json& endpoint : block.value("endpoints", Json::array()))
    if (endpoint.is_string()) setup.settings.endpoints.push_back(endpoint.get<std::string>());
  setup.settings.pubkey = block.value("pubkey", "");
  // With product "App", version "1.2.0" and target "t" this gives "App/1.2.0 (t)".
  setup.settings.http.user_agent = config.product_name + "/" + config.version_text + " (" + updates::kTarget + ")";
#ifdef NORVANE_TEST_HOOKS
  // Test builds only: a loopback feed, a key made by the test and the loopback server's authority.
  if (const char* endpoint = std::getenv("NORVANE_TEST_UPDATE_ENDPOINT"); endpoint && *endpoint)
    setup.settings.endpoints = {endpoint};
  if (const char* key = std::getenv("NORVANE_TEST_UPDATE_PUBKEY"); key && *key) setup.settings.pubkey = key;
  if (const char* ca = std::getenv("NORVANE_TEST_UPDATE_CA"); ca && *ca) setup.settings.http.ca_file = ca;
#endif
  setup.running = *updates::parse_version(config.version_text);
  // Empty when the program does not run from a self-contained install; update_check_command passes
  // on just whether it is set.
  setup.root = updates::self_contained_root(program);
}

Answer update_check_command(CommandContext& context) {
  auto pending = context.app.states().get<updates::Pending>();
  auto setup = context.app.states().get<UpdaterSetup>();
  if (!pending || !setup) return ErrorText{updates::kNoEndpoints};
  // The mere presence of a SmokeLog among the states marks a smoke run.
  bool smoke = context.app.states().get<SmokeLog>() != nullptr;
  updates::CheckAnswer answer =
      updates::update_check(*pending, setup->settings, setup->running, smoke, setup->root.has_value());
  if (!answer.error.empty()) return ErrorText{answer.error};
  // No error and no info means there is no update to offer, which the page sees as null.
  if (!answer.info) return Json(nullptr);
  Json info = Json::object();
  info["version"] = answer.info->version;
  info["notes"] = answer.info->notes ? Json(*answer.info->notes) : Json(nullptr);
  info["canInstall"] = answer.info->can_install;
  return info;
}

Answer update_install_command(CommandContext& context) {
  // Taken before the states are looked up, so a bad channel argument is reported ahead of a
  // missing updater.
  Channel progress = context.args.channel("onProgress");
  auto pending = context.app.states().get<updates::Pending>();
  auto setup = context.app.states().get<UpdaterSetup>();
  if (!pending || !setup) return ErrorText{updates::kNothingPending};
  // Held until the function returns, so the exit request below is also made while the clean-up is
  // kept out.
  std::lock_guard busy(setup->root_busy);
  std::string failed = updates::update_install(
      *pending, setup->root, setup->running, [&progress](const updates::Progress& step) {
        Json message = Json::object();
        message["downloaded"] = step.downloaded;
        // The total is optional, so the page gets null for it and has to show progress from the
        // downloaded count alone.
        message["total"] = step.total ? Json(*step.total) : Json(nullptr);
        progress.send(message);
      });
  // On failure the program keeps running; the exit is requested only after an install that
  // returned no error.
  if (!failed.empty()) return ErrorText{failed};
  // The restart code passes the close hand-shake: the page flushed before it asked for the install.
  context.app.request_exit(kRestartExitCode);
  return Json(nullptr);
}

void register_file_drop(AppHandle& app, double x, double y, const std::vector<std::string>& paths) {
  auto state = app.states().get<DropState>();
  if (!state) return;
  // Registration comes before the event, so the ids in the payload can already be looked up when
  // the page asks for a file.
  std::vector<DroppedFile> kept = drop_state_register(*state, paths);
  if (kept.empty()) return;
  app.emit(kFileDropEvent, file_drop_event_payload(x, y, kept));
}

#ifdef NORVANE_TEST_HOOKS
Answer test_drop_files_command(CommandContext& context) {
  // Needs a JSON payload with a "paths" array of strings and throws otherwise; x and y fall back
  // to 0.
  const Json& payload = std::get<Json>(context.call.payload);
  std::vector<std::string> paths;
  for (const Json& path : payload.at("paths")) paths.push_back(path.get<std::string>());
  register_file_drop(context.app, payload.value("x", 0.0), payload.value("y", 0.0), paths);
  return Json(nullptr);
}
#endif

}  // namespace norvane
