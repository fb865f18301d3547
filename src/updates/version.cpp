/*
 * Parses semantic versions, orders them by precedence and checks date texts. Parsing refuses
 * anything malformed, and the ordering builds on that: numeric identifiers carry no leading zeros,
 * so they compare by length without conversion. is_newer ignores build metadata, while
 * same_signed_version includes it, because one asks about order and the other about identity.
 */
#include "updates/version.h"

#include <charconv>

namespace norvane::updates {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text)
    if (!is_digit(c)) return false;
  // Empty text is not a number, although the loop finds nothing wrong with it.
  return !text.empty();
}

std::optional<uint64_t> number(std::string_view text) {
  // "0" passes but "01" does not. A value beyond 64 bits makes from_chars report an error and is
  // refused, not wrapped.
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2", and "" becomes one
// empty part. Callers rely on this to reject stray dots. The parts point into `text`, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The flag is set for pre-releases, where "rc.01" is refused, and clear for build metadata, where
// "001" is allowed.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  for (std::string_view part : split(text, '.')) {
    if (part.empty()) return false;
    for (char c : part)
      if (!is_identifier_char(c)) return false;
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
  }
  return true;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  // Numbers rank below identifiers with letters, and letters compare by character code. "9"
  // against "10" is decided by length, where plain text order would put "10" first; this also
  // works for numbers too long for 64 bits.
  bool a_number = all_digits(a), b_number = all_digits(b);
  if (a_number && b_number) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros, so longer is larger
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::string_view without_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

// Sets `value` only when both digits are there, and tests the bounds before reading.
bool two_digits(std::string_view text, size_t at, unsigned& value) {
  if (at + 2 > text.size() || !is_digit(text[at]) || !is_digit(text[at + 1])) return false;
  value = unsigned(text[at] - '0') * 10 + unsigned(text[at + 1] - '0');
  return true;
}

// `month` must be 1 to 12, as it indexes the table. 2000 is a leap year through the 400 rule, 1900
// is not.
unsigned days_in_month(unsigned year, unsigned month) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  // The build part comes off first because it may contain a dash. "1.2.0-rc.1+build-7" loses
  // "build-7", then splits at the first remaining dash into "1.2.0" and "rc.1"; later dashes
  // belong to the pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    for (std::string_view part : split(pre, '.')) version.pre_release.emplace_back(part);
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // true orders above false, so the side with no pre-release is the greater: 1.0.0 is above
  // 1.0.0-rc.1. Two releases compare equal.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() <=> b.pre_release.empty();  // the release outranks its pre-releases
  // The first differing identifier decides, so rc.2 is below rc.10. If the shared ones are equal
  // the longer list wins, which puts rc below rc.1.
  size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < shared; ++i)
    if (auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0) return order;
  return a.pre_release.size() <=> b.pre_release.size();
}

bool is_newer(const Version& candidate, const Version& running) {
  // Equal precedence is not newer, so 1.2.0+b2 is no update for 1.2.0+b1.
  return compare_precedence(candidate, running) == std::strong_ordering::greater;
}

bool same_signed_version(std::string_view signed_text, std::string_view announced) {
  auto a = parse_version(without_leading_v(signed_text));
  auto b = parse_version(without_leading_v(announced));
  // "v1.2.0" matches "1.2.0", but 1.2.0+b1 does not match 1.2.0+b2. If either text does not parse,
  // only identical texts match.
  if (a && b)
    return a->major == b->major && a->minor == b->minor && a->patch == b->patch &&
           a->pre_release == b->pre_release && a->build == b->build;
  return signed_text == announced;
}

bool is_rfc3339(std::string_view text) {
  // YYYY-MM-DD T HH:MM:SS [.fraction] (Z | +HH:MM | -HH:MM)
  unsigned year_high, year_low, month, day, hour, minute, second;
  // 20 is the shortest valid form, as in 2024-01-01T00:00:00Z. Testing it first keeps the fixed
  // positions here, and position 19 below, within the text.
  if (text.size() < 20 || !two_digits(text, 0, year_high) || !two_digits(text, 2, year_low) || text[4] != '-' ||
      !two_digits(text, 5, month) || text[7] != '-' || !two_digits(text, 8, day) ||
      (text[10] != 'T' && text[10] != 't') || !two_digits(text, 11, hour) || text[13] != ':' ||
      !two_digits(text, 14, minute) || text[16] != ':' || !two_digits(text, 17, second))
    return false;
  unsigned year = year_high * 100 + year_low;
  // The month is tested before days_in_month uses it. 2023-02-29 fails as that February has 28
  // days, while second 60 is let through for leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return false;
  size_t at = 19;
  if (text[at] == '.') {
    // Steps past the dot and remembers where the digits begin, so a dot with no digit after it is
    // refused.
    size_t digits = ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == digits) return false;
  }
  // The zone must be all that is left, so the exact comparison and the length of 6 also reject
  // trailing text.
  std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") return true;
  unsigned zone_hour, zone_minute;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && two_digits(zone, 1, zone_hour) && zone[3] == ':' &&
         two_digits(zone, 4, zone_minute) && zone_hour <= 23 && zone_minute <= 59;
}

}  // namespace norvane::updates
