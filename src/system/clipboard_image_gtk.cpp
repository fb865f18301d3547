/*
 * Fetches the clipboard picture on the main loop while the calling thread waits on a future.
 * start_read asks for PNG, on_png answers with those bytes or passes the request on to on_image,
 * and whichever callback sets the answer also deletes the PendingRead.
 */
#include "system/clipboard_image_gtk.h"

#include <gtk/gtk.h>

#include <future>

namespace norvane {
namespace {

using Bytes = std::optional<std::vector<uint8_t>>;

struct PendingRead {
  std::promise<Bytes> answer;
};

// Another image type (JPEG, BMP…) the owner offers: GTK decodes it and we hand on PNG.
void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  auto* pending = static_cast<PendingRead*>(data);
  Bytes bytes;
  gchar* buffer = nullptr;
  gsize size = 0;
  // With no picture, or one that cannot be encoded, bytes stays empty and the waiting reader gets
  // nullopt.
  if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
    bytes.emplace(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
  }
  g_free(buffer);
  pending->answer.set_value(std::move(bytes));
  delete pending;
}

void on_png(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  auto* pending = static_cast<PendingRead*>(data);
  gint length = selection ? gtk_selection_data_get_length(selection) : -1;
  // The length is negative when the owner offers no PNG; empty data takes the same fallback.
  // Ownership of pending moves to on_image.
  if (length <= 0) {
    gtk_clipboard_request_image(clipboard, on_image, pending);
    return;
  }
  const guchar* start = gtk_selection_data_get_data(selection);
  pending->answer.set_value(std::vector<uint8_t>(start, start + length));
  delete pending;
}

gboolean start_read(gpointer data) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string("image/png"), on_png, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

// Call it off the main thread: waiting there would block the loop that has to deliver the answer.
std::optional<std::vector<uint8_t>> GtkClipboardImageReader::read_png() {
  auto* pending = new PendingRead{};
  std::future<Bytes> answer = pending->answer.get_future();
  g_main_context_invoke(nullptr, start_read, pending);
  return answer.get();
}

}  // namespace norvane
