// The script the host evaluates in the page to hand over an event or a typed-channel message. Names and payloads
// are JSON-encoded with every non-ASCII character escaped, so no text from anywhere can end the call or add script
// of its own: the page only ever receives values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/invocation.h"

namespace norvane {

std::string event_script(std::string_view event, const Json& payload, const std::vector<uint64_t>& handler_ids);
std::string channel_script(uint64_t channel_id, uint64_t index, const std::string& message_json);

}  // namespace norvane
