// Who may call the command channel: only our own content (the Origin header is exactly our web origin) in window
// main. Checked for every command, because the host's commands hand out secrets (the mirror's, the session token).
#pragma once

#include <string_view>

#include "core/web_origin.h"

namespace norvane {

inline bool caller_trusted(const char* origin, std::string_view window_label) {
  return origin && std::string_view(origin) == kWebOrigin && window_label == kMainWindowLabel;
}

}  // namespace norvane
