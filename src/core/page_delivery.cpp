/*
 * Builds the JavaScript calls that hand events and channel messages to the page, doing nothing
 * where __norvaneIpc is absent.
 */
#include "core/page_delivery.h"

namespace norvane {

std::string event_script(std::string_view event, const Json& payload, const std::vector<uint64_t>& handler_ids) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default would throw.
  std::string name_json = Json(std::string(event)).dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string payload_json = payload.dump(-1, ' ', true, Json::error_handler_t::replace);
  return "window.__norvaneIpc&&window.__norvaneIpc.event(" + name_json + "," + payload_json + "," +
         Json(handler_ids).dump() + ")";
}

std::string channel_script(uint64_t channel_id, uint64_t index, const std::string& message_json) {
  // message_json is inserted unchanged, so the caller must pass finished, escaped JSON.
  return "window.__norvaneIpc&&window.__norvaneIpc.channel(" + std::to_string(channel_id) + "," +
         std::to_string(index) + "," + message_json + ")";
}

}  // namespace norvane
