/*
 * Turns GIO's launch result into a string: empty on success, otherwise the GError's message, or a
 * fixed text without one.
 */
#include "shell/gio_opener.h"

#include <gio/gio.h>

namespace norvane {


std::string GioOpener::open(const std::string& address) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return "";
  std::string text = error && error->message ? error->message : "the address could not be opened";
  g_clear_error(&error);
  return text;
}

}  // namespace norvane
