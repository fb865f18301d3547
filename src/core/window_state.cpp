/*
 * Holds window geometries in a map by label and converts them to and from a JSON file. The
 * constructor loads the file once, restored and record work on the map alone, and changes reach
 * the disk only through save. The mutex guards the map against concurrent calls to these three.
 */
#include "core/window_state.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace norvane {

std::map<std::string, WindowGeometry> parse_window_states(const std::string& text) {
  std::map<std::string, WindowGeometry> states;
  // The false argument turns exceptions off: bad text gives a discarded value, which is not an
  // object, so the map comes back empty.
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return states;
  for (auto& [label, entry] : document.items()) {
    if (!entry.is_object()) continue;
    // contains must come first, because operator[] on a non-const object inserts a missing key.
    auto integer = [&](const char* key) { return entry.contains(key) && entry[key].is_number_integer(); };
    auto boolean = [&](const char* key) { return entry.contains(key) && entry[key].is_boolean(); };
    if (!integer("width") || !integer("height") || !integer("x") || !integer("y") || !boolean("maximized") ||
        !boolean("decorated") || !boolean("fullscreen"))
      continue;
    WindowGeometry geometry;
    geometry.width = entry["width"].get<int>();
    geometry.height = entry["height"].get<int>();
    geometry.x = entry["x"].get<int>();
    geometry.y = entry["y"].get<int>();
    geometry.has_position = true;
    geometry.maximized = entry["maximized"].get<bool>();
    geometry.decorated = entry["decorated"].get<bool>();
    geometry.fullscreen = entry["fullscreen"].get<bool>();
    if (geometry.width <= 0 || geometry.height <= 0) continue;
    states[label] = geometry;
  }
  return states;
}

std::string serialize_window_states(const std::map<std::string, WindowGeometry>& states) {
  // ordered_json writes the fields in the order they are added below.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, g] : states) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["width"] = g.width;
    entry["height"] = g.height;
    entry["x"] = g.x;
    entry["y"] = g.y;
    entry["maximized"] = g.maximized;
    entry["decorated"] = g.decorated;
    entry["fullscreen"] = g.fullscreen;
    document[label] = entry;
  }
  return document.dump(2) + "\n";
}

WindowStateKeeper::WindowStateKeeper(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  states_ = parse_window_states(text.str());
}

std::optional<WindowGeometry> WindowStateKeeper::restored(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = states_.find(label);
  if (found == states_.end()) return std::nullopt;
  return found->second;
}

void WindowStateKeeper::record(const std::string& label, const WindowGeometry& geometry) {
  std::lock_guard lock(mutex_);
  states_[label] = geometry;
}

void WindowStateKeeper::save() const {
  // The text is built under the lock and written after it, so slow file work does not hold up
  // record or restored.
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = serialize_window_states(states_);
  }
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  auto temporary = file_;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return;
  }
  // The stream closed with its block, so its buffer is flushed before the rename. If the rename
  // fails, the error is dropped.
  std::filesystem::rename(temporary, file_, error);
}

}  // namespace norvane
