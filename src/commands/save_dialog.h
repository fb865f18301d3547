// The system save dialog: one suggested file name in, a chosen path (or nothing) out.
#pragma once

#include <string>

namespace norvane {

struct SaveChoice {
  enum class Kind { chosen, cancelled, failed };
  Kind kind = Kind::cancelled;
  std::string path;   // when chosen: a local file-system path
  std::string error;  // when failed: the dialog layer's display text
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Blocks the calling thread until the user answers; never called on the GTK main thread.
  virtual SaveChoice choose(const std::string& suggested_name) = 0;
};

}  // namespace norvane
