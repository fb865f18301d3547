/*
 * Turns arbitrary bytes into code points or into well-formed UTF-8, and code points back into
 * bytes. The lenient readers loop over next_code_point, which moves the caller's index on by at
 * least one byte per call, so the loops end. What it yields goes into a UTF-32 string or through
 * append_utf8, which encode_utf8 uses too.
 */
#include "text/utf8.h"

namespace norvane::text {

// at must be below bytes.size(), since the first byte is read without a check. For E2 82 41 the
// result is kReplacement with at on 41, so the next call returns 'A'.
char32_t next_code_point(std::string_view bytes, std::size_t& at) {
  auto b = static_cast<unsigned char>(bytes[at++]);
  if (b < 0x80) return b;
  std::size_t need = 0;
  char32_t c = 0;
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, c = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    // ED A0 would begin U+D800, the first surrogate, so after ED the second byte stops at 9F.
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, c = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (std::size_t k = 0; k < need; ++k) {
    // A byte that does not fit ends the subpart without being taken: it may start the next sequence.
    if (at >= bytes.size()) return kReplacement;
    auto next = static_cast<unsigned char>(bytes[at]);
    if (next < low || next > high) return kReplacement;
    c = (c << 6) | (next & 0x3F);
    // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
    low = 0x80, high = 0xBF;
    ++at;
  }
  return c;
}

std::u32string lenient_code_points(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) out += next_code_point(bytes, at);
  return out;
}

std::string lenient_utf8(std::string_view bytes) {
  std::string out;
  // A starting size only: one invalid byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      // Runs of ASCII, nearly all of our text, are copied in one go.
      std::size_t end = at + 1;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
      out.append(bytes.data() + at, end - at);
      at = end;
      continue;
    }
    append_utf8(out, next_code_point(bytes, at));
  }
  return out;
}

std::string lenient_utf8(std::span<const std::uint8_t> bytes) {
  return lenient_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC gives E2 82 AC: the top 4 bits, then 6, then 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// The limits match those in append_utf8, so the two must change together.
std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace norvane::text
