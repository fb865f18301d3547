// The host's command table: one entry per command. A command whose body does not exist yet is simply absent and is
// answered "Command {name} not found". Arguments are read inside the body with context.args, so a missing or
// ill-typed one fails before the body does anything.
#include "close.h"
#include "dispatcher.h"
#include "test_commands.h"

namespace norvane {
namespace {

Answer null_or_error(const std::string& error) {
  if (error.empty()) return Json(nullptr);
  return ErrorText{error};
}

CommandTable build_table() {
  CommandTable table = {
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
