// The clipboard's picture through GTK: PNG bytes as the owner offers them, else any image GTK can read, as PNG.
#pragma once

#include "commands/clipboard_image.h"

namespace norvane {

class GtkClipboardImageReader final : public ClipboardImageReader {
 public:
  std::optional<std::vector<uint8_t>> read_png() override;
};

}  // namespace norvane
