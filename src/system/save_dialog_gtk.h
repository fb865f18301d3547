// The save dialog as GTK's file chooser. GTK is main-thread only, so choose() hands the dialog to the main context
// and waits for its answer on the calling (pool) thread; the event loop keeps running while the dialog is open.
#pragma once

#include <functional>

#include "commands/save_dialog.h"

typedef struct _GtkFileChooser GtkFileChooser;

namespace norvane {

class GtkSaveDialog final : public SaveDialog {
 public:
  SaveChoice choose(const std::string& suggested_name) override;

  // Called on the main thread with each dialog once it is shown; lets a test answer it.
  std::function<void(GtkFileChooser*)> on_shown;
};

}  // namespace norvane
