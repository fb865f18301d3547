/*
 * Decides by scheme whether an address may leave the application and passes allowed ones to an
 * ExternalOpener, with check_link as the shared gate in front of each open call.
 */
#include "link_policy.h"

#include "web_origin.h"

namespace norvane {

std::variant<ParsedUrl, std::string> check_link(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::string(kNotAValidLink);
  if (url->scheme == "https" || url->scheme == "mailto") return *url;
  return "Links that start with " + url->scheme + ": are not opened";
}

std::string open_external(ExternalOpener& opener, std::string_view url) {
  auto checked = check_link(url);
  if (auto* refusal = std::get_if<std::string>(&checked)) return *refusal;
  // The opener gets the parsed href, not the caller's text, so what was checked is what opens.
  return opener.open(std::get<ParsedUrl>(checked).href);
}

void open_link_quietly(ExternalOpener& opener, std::string_view text) {
  auto checked = check_link(text);
  if (auto* url = std::get_if<ParsedUrl>(&checked)) opener.open(url->href);
}

bool navigation_allowed(ExternalOpener& opener, std::string_view address) {
  auto url = parse_url(address);
  if (url && url->scheme == kAssetScheme && url->host == kAssetHost) return true;
  // Unparsable addresses also come here, and check_link drops them.
  open_link_quietly(opener, address);
  return false;
}

}  // namespace norvane
