/*
 * Runs a save dialog on the main loop and hands its outcome to a blocked caller. choose queues
 * show_dialog and waits on a future; on_response turns the dialog's state into a SaveChoice,
 * fulfils the promise and frees the request.
 */
#include "system/save_dialog_gtk.h"

#include <gtk/gtk.h>

#include <future>

namespace norvane {
namespace {

// The owner pointer is borrowed; choose stays blocked inside that object until the answer is set.
struct PendingChoice {
  GtkSaveDialog* owner;
  std::string suggested_name;
  std::promise<SaveChoice> answer;
};

SaveChoice choice_from(GtkFileChooser* chooser, int response) {
  // Any response but accept, closing the dialog included, counts as cancelled and not as a
  // failure.
  if (response != GTK_RESPONSE_ACCEPT) return {SaveChoice::Kind::cancelled, {}, {}};
  GFile* file = gtk_file_chooser_get_file(chooser);
  if (!file) return {SaveChoice::Kind::failed, {}, "The save dialog gave no file"};
  char* path = g_file_get_path(file);
  SaveChoice choice;
  if (path) {
    choice = {SaveChoice::Kind::chosen, path, {}};
  } else {
    // A place with no local path (a remote location the file chooser can browse): we only write local files.
    char* uri = g_file_get_uri(file);
    choice = {SaveChoice::Kind::failed, {}, std::string("The chosen place is not a local file: ") + (uri ? uri : "")};
    g_free(uri);
  }
  g_free(path);
  g_object_unref(file);
  return choice;
}

// The choice is read while the dialog still exists. Destroying it does not drop the reference that
// show_dialog got on creation, hence the unref.
void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  pending->answer.set_value(choice_from(GTK_FILE_CHOOSER(dialog), response));
  delete pending;
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
}

gboolean show_dialog(gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  // No title, no owner window, no filters, no starting folder: the suggested name is all we give.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, pending->suggested_name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  // Copied out before the dialog is shown, because on_response deletes pending and it must not be
  // read after that.
  GtkSaveDialog* owner = pending->owner;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  if (owner->on_shown) owner->on_shown(chooser);
  return G_SOURCE_REMOVE;
}

}  // namespace

// Must not run on the main thread, where the wait would stop the loop that shows the dialog.
SaveChoice GtkSaveDialog::choose(const std::string& suggested_name) {
  auto* pending = new PendingChoice{this, suggested_name, {}};
  std::future<SaveChoice> answer = pending->answer.get_future();
  g_main_context_invoke(nullptr, show_dialog, pending);
  return answer.get();
}

}  // namespace norvane
