/*
 * Runs the percent decoder and the lenient UTF-8 functions over tables of inputs with exact
 * expected outputs. A row's label is printed when it fails, and the other rows still run. The
 * UTF-8 rows take three routes, as text, as code points encoded again and as raw bytes, and all
 * three must agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/percent.h"
#include "text/utf8.h"

namespace norvane::text {
namespace {

// The fields are std::string so that a row can hold a NUL byte; such a row passes its length,
// since a bare literal would end at the NUL.
struct Case {
  const char* what;
  std::string in, out;
};

// Decoding is a single pass: in "%2541" the "%25" becomes "%" and the following "41" is copied as
// it stands, giving "%41".
TEST(PercentDecode, DecodesEachEscapeAndLeavesEveryOtherPercent) {
  const std::vector<Case> cases = {
      {"plain text", "token_get", "token_get"},
      {"an escape", "a%2Fb", "a/b"},
      {"lower-case hex", "caf%c3%a9", "caf\xC3\xA9"},
      {"mixed-case hex", "%c3%A9", "\xC3\xA9"},
      {"a NUL byte", "a%00b", std::string("a\0b", 3)},
      {"a stray percent", "%ZZfile", "%ZZfile"},
      {"one hex digit", "%4x", "%4x"},
      {"a percent at the end", "100%", "100%"},
      {"an escape cut short at the end", "ab%4", "ab%4"},
      {"an escape as the last three bytes", "ab%41", "abA"},
      {"an encoded percent is not decoded twice", "%2541", "%41"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.what;
}

// How many replacements come out depends on which second bytes a lead byte allows. E2 9C is a
// valid start, so it becomes one U+FFFD; ED allows only 80 to 9F next, so in ED A0 80 each byte
// fails by itself and gives three.
TEST(LenientUtf8, KeepsValidTextAndReplacesEachMaximalInvalidSubpartOnce) {
  const std::vector<Case> cases = {
      {"ASCII", "plain", "plain"},
      {"two, three and four bytes", "h\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
       "h\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"a byte that starts nothing", "\xFF", "\uFFFD"},
      {"a lone continuation byte", "\x80", "\uFFFD"},
      {"a cut-short sequence is one replacement", "\xE2\x9C", "\uFFFD"},
      {"a cut-short four-byte sequence", "\xF0\x9D\x84", "\uFFFD"},
      {"the byte that cut it short is read again", "\xF0\x9D\x84x", "\uFFFDx"},
      {"a surrogate, each byte", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"an overlong form, each byte", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF5\x80", "\uFFFD\uFFFD"},
      {"beyond U+10FFFF from F4", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"the largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a bad byte between ASCII runs", "ab\xFE" "cd", "ab\uFFFDcd"},
      {"a NUL byte is text", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lenient_utf8(std::string_view(c.in)), c.out) << c.what;
    // The code points, written out again, are the same text.
    EXPECT_EQ(encode_utf8(lenient_code_points(c.in)), c.out) << c.what;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size());
    EXPECT_EQ(lenient_utf8(bytes), c.out) << c.what;
  }
}

// One sample for each encoded length; the length grows after U+007F, U+07FF and U+FFFF.
TEST(LenientUtf8, CountsTheBytesOfEachCodePoint) {
  EXPECT_EQ(utf8_length(U'a'), 1u);
  EXPECT_EQ(utf8_length(U'\u00E9'), 2u);
  EXPECT_EQ(utf8_length(U'\uFFFD'), 3u);
  EXPECT_EQ(utf8_length(U'\U0001F600'), 4u);
}

}  // namespace
}  // namespace norvane::text
