// The shell commands that the capability set can grant: listening to native events and four requests to the
// calling window. Each acts on the window that made the call.
#include "core/dispatcher.h"

namespace norvane {
namespace {

// Takes a pointer to the WindowHandle method, so show, set_focus and minimize share the window
// lookup and the error handling. An empty string from the method means success.
Answer window_request(CommandContext& context, std::string (WindowHandle::*request)()) {
  auto window = context.app.window(context.call.window_label);
  if (!window) return ErrorText{"window not found"};
  std::string error = ((*window).*request)();
  if (!error.empty()) return ErrorText{error};
  return Json(nullptr);
}

Answer listen(CommandContext& context) {
  std::string event = context.args.string("event");
  uint64_t handler = context.args.unsigned_integer("handler");
  // Checked before anything is registered; the thrown InvalidArgs ends the command.
  if (!valid_event_name(event))
    throw InvalidArgs("invalid args `event` for command `listen`: Event name must include only alphanumeric "
                      "characters, `-`, `/`, `:` and `_`.");
  // Registered under the calling webview's id, and the returned value is the id the page passes
  // back as eventId to unlisten.
  return Json(context.app.listeners().listen(event, context.call.webview_id, handler));
}

Answer unlisten(CommandContext& context) {
  std::string event = context.args.string("event");
  uint64_t event_id = context.args.unsigned_integer("eventId");
  // The webview id comes from the call itself, not from the arguments, so a page cannot name
  // another webview's listener.
  context.app.listeners().unlisten(event, context.call.webview_id, event_id);
  return Json(nullptr);
}

Answer set_theme(CommandContext& context) {
  auto theme = context.args.optional_string("value");
  // A missing value is allowed and passed on as an empty optional; a given one must match exactly,
  // so "Dark" is refused.
  if (theme && *theme != "light" && *theme != "dark")
    throw InvalidArgs("invalid args `value` for command `set_theme`: unknown variant `" + *theme +
                      "`, expected `light` or `dark`");
  auto window = context.app.window(context.call.window_label);
  if (!window) return ErrorText{"window not found"};
  std::string error = window->set_theme(theme);
  if (!error.empty()) return ErrorText{error};
  return Json(nullptr);
}

}  // namespace

const CommandTable& shell_commands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The lambdas bind the method pointer because a table entry takes only the context.
  static const CommandTable table = {
      {"plugin:event|listen", Runs::inline_on_main, listen},
      {"plugin:event|unlisten", Runs::inline_on_main, unlisten},
      {"plugin:window|show", Runs::inline_on_main,
       [](CommandContext& c) { return window_request(c, &WindowHandle::show); }},
      {"plugin:window|set_focus", Runs::inline_on_main,
       [](CommandContext& c) { return window_request(c, &WindowHandle::set_focus); }},
      {"plugin:window|minimize", Runs::inline_on_main,
       [](CommandContext& c) { return window_request(c, &WindowHandle::minimize); }},
      {"plugin:window|set_theme", Runs::inline_on_main, set_theme},
  };
  return table;
}

}  // namespace norvane
