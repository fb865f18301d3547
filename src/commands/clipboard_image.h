// The picture on the system clipboard, for pastes the webview cannot see: WebKitGTK hands the page's paste event no
// image data, so the page asks the host for it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace norvane {

class ClipboardImageReader {
 public:
  virtual ~ClipboardImageReader() = default;
  // The clipboard's picture as PNG bytes, or nothing when it holds none. Blocks the calling thread; never called
  // on the GTK main thread.
  virtual std::optional<std::vector<uint8_t>> read_png() = 0;
};

}  // namespace norvane
