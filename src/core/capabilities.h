// The capability set: the shell commands ("plugin:…") that web content may call, each granted to window labels
// and to our own content only. The host's own commands are not in it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct CapabilityGrant {
  bool local = true;                 // the application's own content
  std::vector<std::string> windows;  // window-label patterns ("*" matches any run of characters)
};

struct CapabilitySet {
  std::map<std::string, std::vector<CapabilityGrant>, std::less<>> allowed;
};

bool capability_allows(const CapabilitySet& set, std::string_view command, std::string_view window_label,
                       bool own_content);

// "window.hide not allowed": the one refusal of every shell command that is not granted.
std::string not_allowed_text(std::string_view command);

}  // namespace norvane
