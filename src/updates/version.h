// Release versions as the update feed and the signatures write them: semantic versions (major.minor.patch, an
// optional pre-release after "-", optional build metadata after "+"), compared by precedence; and the RFC 3339
// date-time form of the feed's "pub_date".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::updates {

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;                     // without the "+"; never part of the precedence
};

// Strict: no leading zeros in numbers, no empty identifiers, nothing but [0-9A-Za-z-] in them.
std::optional<Version> parse_version(std::string_view text);

// Precedence: a pre-release sorts before its release; build metadata is ignored.
std::strong_ordering compare_precedence(const Version& a, const Version& b);
bool is_newer(const Version& candidate, const Version& running);

// The version a signature names against the feed's: leading "v"s dropped from both, every part equal (build
// included) when both read as versions, else the unchanged texts byte for byte.
bool same_signed_version(std::string_view signed_text, std::string_view announced);

// "2026-12-16T10:00:00Z", "2026-12-16t10:00:00.5+01:00": dates that exist, hours to 23, seconds to 60.
bool is_rfc3339(std::string_view text);

}  // namespace norvane::updates
