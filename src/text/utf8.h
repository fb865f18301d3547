// Reading bytes as UTF-8 leniently, as browsers' TextDecoder does: each maximal invalid subpart (a byte that cannot
// start a sequence, or the longest cut-short start of one) becomes one U+FFFD and reading goes on after it. Both
// ends of every byte record read text this way, so they see the same text in the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace norvane::text {

inline constexpr char32_t kReplacement = U'\uFFFD';

// The code point that starts at bytes[at], or kReplacement for an invalid subpart; at moves past what was read.
char32_t next_code_point(std::string_view bytes, std::size_t& at);

std::u32string lenient_code_points(std::string_view bytes);
std::string lenient_utf8(std::string_view bytes);
std::string lenient_utf8(std::span<const std::uint8_t> bytes);

void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);
// The bytes of c in UTF-8.
std::size_t utf8_length(char32_t c);

}  // namespace norvane::text
