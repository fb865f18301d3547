// The host's command table: one entry per command. A command whose body does not exist yet is simply absent and is
// answered "Command {name} not found". Arguments are read inside the body with context.args, so a missing or
// ill-typed one fails before the body does anything.
#include "core/close.h"
#include "core/dispatcher.h"
#include "core/native_commands.h"
#include "core/oauth.h"
#include "core/test_commands.h"
#include "mirror/endpoint.h"

namespace norvane {
namespace {

Answer null_or_error(const std::string& error) {
  if (error.empty()) return Json(nullptr);
  return ErrorText{error};
}

Answer storage_connection(CommandContext& c) {
  auto endpoint = c.app.states().get<mirror::MirrorEndpoint>();
  if (!endpoint) return ErrorText{"The storage endpoint is not running"};
  return Json::parse(endpoint->connection_json());
}

CommandTable build_table() {
  CommandTable table = {
      {"token_get", Runs::serial, token_get_command},
      {"token_set", Runs::serial, token_set_command},
      {"token_clear", Runs::serial, token_clear_command},
      {"ai_key_get", Runs::serial, ai_key_get_command},
      {"ai_key_set", Runs::serial, ai_key_set_command},
      {"ai_key_clear", Runs::serial, ai_key_clear_command},
      {"save_file", Runs::blocking, save_file_command},
      {"clipboard_image", Runs::blocking, clipboard_image_command},
      {"close_ready", Runs::inline_on_main,
       [](CommandContext& c) -> Answer {
         close_ready(c.app);
         return Json(nullptr);
       }},
      {"open_external", Runs::inline_on_main,
       [](CommandContext& c) -> Answer {
         std::string url = c.args.string("url");
         return null_or_error(open_external(c.app.opener(), url));
       }},
      {"dropped_file_read", Runs::blocking, dropped_file_read_command},
      {"storage_connection", Runs::inline_on_main, storage_connection},
      {"oauth_loopback_start", Runs::inline_on_main, oauth_loopback_start_command},
      {"oauth_loopback_cancel", Runs::inline_on_main, oauth_loopback_cancel_command},
      {"update_check", Runs::task, update_check_command},
      {"update_install", Runs::task, update_install_command},
  };
#ifdef NORVANE_TEST_HOOKS
  for (auto& command : test_commands()) table.push_back(std::move(command));
#endif
  return table;
}

}  // namespace

const CommandTable& host_commands() {
  static const CommandTable table = build_table();
  return table;
}

}  // namespace norvane
