// The one rule for addresses that leave the application: only secure web pages and mail addresses open, each with
// the system's default program; nothing but our own origin loads in the window.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "url.h"

namespace norvane {

inline constexpr const char* kNotAValidLink = "Not a valid link";

// Opens an address with the system's default handler; answers the handler's error text, or "" on success.
class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;
  virtual std::string open(const std::string& address) = 0;
};

// The parsed address, or the refusal text.
std::variant<ParsedUrl, std::string> check_link(std::string_view text);

// The command body: "" when the address was handed to the opener, else the refusal or the opener's text.
std::string open_external(ExternalOpener& opener, std::string_view url);

void open_link_quietly(ExternalOpener& opener, std::string_view text);

// The main window's navigation policy: true lets the page navigate; anything else is handed to the opener quietly.
bool navigation_allowed(ExternalOpener& opener, std::string_view address);

}  // namespace norvane
