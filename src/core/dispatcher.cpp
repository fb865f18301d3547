/*
 * Finds the command for one call and answers it. Names starting with "plugin:" must pass the
 * capability set and are looked up among the shell commands, while other names are looked up in
 * the given table. The body then runs in place or on the pool that its Runs value selects, and
 * run_body turns standard exceptions into error answers.
 */
#include "core/dispatcher.h"

#include <memory>

namespace norvane {
namespace {

// The result points into the table and pooled tasks keep it, so the table must stay unchanged
// until they finish.
const Command* find_command(const CommandTable& table, std::string_view name) {
  for (const auto& command : table)
    if (command.name == name) return &command;
  return nullptr;
}

Answer run_body(const Command& command, AppHandle& app, const Invocation& call) {
  try {
    CommandContext context{app, call, Args(call, command.name)};
    return command.body(context);
  } catch (const InvalidArgs& error) {
    return ErrorText{error.what()};
  } catch (const std::exception& error) {
    return ErrorText{error.what()};
  }
}

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

void handle_invocation(AppHandle& app, const CapabilitySet& capabilities, const CommandTable& table,
                       Invocation call) {
  const Command* command = nullptr;
  if (call.name.starts_with("plugin:")) {
    // The shell's own commands run only when granted; the caller's origin was checked by the shell already.
    if (!capability_allows(capabilities, call.name, call.window_label, true) ||
        !(command = find_command(shell_commands(), call.name))) {
      // A granted command that has no table entry gets this same refusal.
      call.respond(ErrorText{not_allowed_text(call.name)});
      return;
    }
  } else if (!(command = find_command(table, call.name))) {
    call.respond(ErrorText{not_found_text(call.name)});
    return;
  }
  if (command->runs == Runs::inline_on_main) {
    call.respond(run_body(*command, app, call));
    return;
  }
  // The task can outlive this function, so it shares ownership of the call and the application, to
  // which the body's context holds plain references.
  auto shared = std::make_shared<Invocation>(std::move(call));
  auto keep_app = app.shared_from_this();
  auto run = [command, shared, keep_app] { shared->respond(run_body(*command, *keep_app, *shared)); };
  switch (command->runs) {
    case Runs::blocking: app.blocking_pool().post(std::move(run)); break;
    case Runs::serial: app.serial_pool().post(std::move(run)); break;
    default: app.pool().post(std::move(run)); break;
  }
}

}  // namespace norvane
