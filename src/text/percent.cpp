/*
 * Decodes percent escapes in a single pass, copying whatever is not a complete escape.
 */
#include "text/percent.h"

namespace norvane::text {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    // "%41" gives 4 * 16 + 1 = 65, "A", while a cut-off "%4" fails the bound and is copied.
    // Decoded bytes are not looked at again, so "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && (high = hex_value(text[i + 1])) >= 0 &&
        (low = hex_value(text[i + 2])) >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace norvane::text
