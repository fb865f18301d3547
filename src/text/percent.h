// Percent-decoding as addresses and headers use it.
#pragma once

#include <string>
#include <string_view>

namespace norvane::text {

// The value of one hex digit, or -1 for any other character.
int hex_value(char c);

// Each "%" followed by two hex digits becomes that byte; any other "%" stays as it is. The bytes are not checked
// as UTF-8: callers read them leniently (utf8.h) or refuse them.
std::string percent_decode(std::string_view text);

}  // namespace norvane::text
