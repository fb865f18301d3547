/*
 * Answers whether a shell command may run for a window, and words the refusal when it may not; a
 * command without an entry is denied.
 */
#include "core/capabilities.h"

#include <fnmatch.h>

namespace norvane {

bool capability_allows(const CapabilitySet& set, std::string_view command, std::string_view window_label,
                       bool own_content) {
  auto found = set.allowed.find(command);
  if (found == set.allowed.end()) return false;
  // fnmatch takes a null-terminated string, which a string_view does not promise.
  std::string label(window_label);
  for (const auto& grant : found->second) {
    if (grant.local && !own_content) continue;
    for (const auto& pattern : grant.windows)
      if (fnmatch(pattern.c_str(), label.c_str(), 0) == 0) return true;
  }
  return false;
}

std::string not_allowed_text(std::string_view command) {
  // "plugin:window|hide" is named as its plug-in and command: "window.hide".
  std::string name(command);
  if (name.starts_with("plugin:")) name.erase(0, 7);
  // Only the first bar changes; a name without one is kept.
  if (auto bar = name.find('|'); bar != std::string::npos) name[bar] = '.';
  return name + " not allowed";
}

}  // namespace norvane
