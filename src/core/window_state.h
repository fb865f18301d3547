// The window-state keeper's file, ".window-state.json" in the configuration folder: per window label its size,
// position, maximised, decorated and full-screen state. Visibility is never recorded, so every start is hidden.
//
//   {"main": {"width": 1200, "height": 800, "x": 40, "y": 30, "maximized": false, "decorated": true,
//             "fullscreen": false}}
//
// A file that does not parse, or an entry with a missing or ill-typed field, restores nothing for that window.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace norvane {

struct WindowGeometry {
  int width = 0, height = 0;
  int x = 0, y = 0;
  bool has_position = false;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
};

std::map<std::string, WindowGeometry> parse_window_states(const std::string& text);
std::string serialize_window_states(const std::map<std::string, WindowGeometry>& states);

class WindowStateKeeper {
 public:
  explicit WindowStateKeeper(std::filesystem::path file);

  std::optional<WindowGeometry> restored(const std::string& label) const;
  void record(const std::string& label, const WindowGeometry& geometry);
  // Writes through a temporary file, so a crash never leaves half a file.
  void save() const;

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, WindowGeometry> states_;
};

}  // namespace norvane
