/*
 * Adapts token storage, saving and dropped files to commands that answer with JSON, raw bytes or
 * an error text. Dropped files take two steps through the shared DropState: register_file_drop
 * records the paths and emits an event for those kept, then dropped_file_read_command turns an id
 * back into a path, so its caller passes no path of its own.
 */
#include "native_commands.h"

#include <memory>

#include "file_drop.h"
#include "files.h"
#include "save_dialog_gtk.h"
#include "token_store.h"

namespace norvane {
namespace {

Answer null_or_error(const std::string& error) {
  if (error.empty()) return Json(nullptr);
  return ErrorText{error};
}

// A save dialog registered as a managed state replaces GTK's (the tests script one); otherwise GTK's file chooser.
std::shared_ptr<SaveDialog> save_dialog_of(AppHandle& app) {
  if (auto registered = app.states().get<SaveDialog>()) return registered;
  static auto gtk_dialog = std::make_shared<GtkSaveDialog>();
  return gtk_dialog;
}

}  // namespace

Answer token_get_command(CommandContext&) {
  TokenRead read = token_get();
  if (!read.error.empty()) return ErrorText{read.error};
  // A missing token answers null, so the caller can tell it from a failed read, which answers an
  // error.
  if (!read.token) return Json(nullptr);
  // The keyring may hold bytes another program wrote; JSON carries text only.
  return Json(decode_utf8_lossy(*read.token));
}

Answer token_set_command(CommandContext& context) {
  std::string token = context.args.string("token");
  return null_or_error(token_set(token));
}

Answer token_clear_command(CommandContext&) { return null_or_error(token_clear()); }

Answer save_file_command(CommandContext& context) {
  const auto* raw = std::get_if<RawBytes>(&context.call.payload);
  std::span<const uint8_t> body;
  // The span only views bytes owned by context.call; the flag passed below tells an empty raw body
  // from a JSON one.
  if (raw) body = raw->bytes;
  SaveOutcome outcome =
      save_file_request(*save_dialog_of(context.app), raw != nullptr, body, context.call.header("x-file-name"));
  if (!outcome.error.empty()) return ErrorText{outcome.error};
  return Json(outcome.written);
}

Answer dropped_file_read_command(CommandContext& context) {
  std::string id = context.args.string("id");
  auto state = context.app.states().get<DropState>();
  // An unmanaged state and an unknown id end in the same error, before any file is read.
  std::optional<std::string> path = state ? drop_state_lookup(*state, id) : std::nullopt;
  if (!path) return ErrorText{kNotADroppedFile};
  DroppedFileRead read = read_dropped_file(*path);
  if (!read.error.empty()) return ErrorText{read.error};
  return RawBytes{std::move(read.bytes)};
}

void register_file_drop(AppHandle& app, double x, double y, const std::vector<std::string>& paths) {
  auto state = app.states().get<DropState>();
  if (!state) return;
  std::vector<DroppedFile> kept = drop_state_register(*state, paths);
  if (kept.empty()) return;
  app.emit(kFileDropEvent, file_drop_event_payload(x, y, kept));
}

}  // namespace norvane
