// Absolute addresses parsed the way browsers do (the WHATWG URL standard), as far as the host needs them: the scheme,
// and the normalised text that the external opener is given. No base address: relative text does not parse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvane {

struct ParsedUrl {
  std::string scheme;  // lower case, without the colon
  std::string host;    // empty for addresses without a host (mailto:, javascript:)
  std::string href;    // the whole normalised address
  bool has_userinfo = false;  // a user name or password before the host
};

std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace norvane
