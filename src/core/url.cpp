// A compact parser for absolute addresses after the WHATWG URL standard. It keeps the parts that decide what the
// host does with a link: the scheme rules (special schemes get an authority, a lower-case IDNA host, a default port
// dropped and a path of at least "/"), percent-encoding of the path, query and fragment, and dot segments.
#include "core/url.h"

#include <glib.h>

#include <cstdint>
#include <vector>

#include "text/percent.h"

namespace norvane {
namespace {

using text::hex_value;

// Plain ASCII ranges ignore the locale and accept the negative char values that UTF-8 bytes may
// have, unlike the cctype functions.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Returns -1 for a scheme without a default port. No parsed port can equal that, so such a scheme
// keeps the port it is given.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// The file scheme has no default port, so it has to be named here.
bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme) >= 0; }

enum class EncodeSet { c0, fragment, query, special_query, path, userinfo };

// Controls, DEL and non-ASCII bytes are encoded in every set; the sets differ only in the
// printable characters they add. None contains "%", so escapes already in the text pass through:
// "a%20b c" becomes "a%20b%20c" in a path.
bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  auto in = [c](std::string_view chars) { return chars.find(char(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0: return false;
    case EncodeSet::fragment: return in(" \"<>`");
    case EncodeSet::query: return in(" \"#<>");
    case EncodeSet::special_query: return in(" \"#<>'");
    case EncodeSet::path: return in(" \"#<>?`{}");
    case EncodeSet::userinfo: return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so a multi-byte character gives several escapes: "é" (C3 A9) becomes
  // "%C3%A9". The unsigned type keeps the index from the shift below from being negative.
  for (unsigned char c : text) {
    if (needs_encoding(c, set)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// One IPv4 part: decimal, "0x" hexadecimal or leading-zero octal, as browsers read them.
std::optional<uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  // The prefix picks the radix: "010" yields 8, "0x7f" yields 127, and a bare "0x" has no digits
  // left and yields 0.
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char c : part) {
    int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // Checked after each digit, so value is below 2^32 before the next multiplication and cannot
    // overflow 64 bits, however long the part is.
    if (value > 0xffffffffULL) return std::nullopt;
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the end so that the last piece is pushed too. Empty pieces are kept: "a..b"
  // gives "a", "" and "b". The pieces are views into text, which must outlive them.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// A host that ends in a number is an IPv4 address, or nothing at all.
std::optional<std::string> parse_ipv4(std::string_view host, bool& is_ipv4) {
  auto parts = split(host, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  is_ipv4 = !parts.empty() && ipv4_number(parts.back()).has_value();
  if (!is_ipv4) {
    // A last part such as "09" is not valid octal yet is all digits. is_ipv4 is then set with no
    // address returned, which makes parse_host refuse the host instead of taking it for a domain
    // name.
    bool all_digits = !parts.empty() && !parts.back().empty();
    for (char c : parts.empty() ? std::string_view{} : parts.back()) all_digits = all_digits && is_digit(c);
    is_ipv4 = all_digits;
    return std::nullopt;
  }
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all the bytes the earlier ones leave. With two parts its limit is 1 << 24,
  // so "127.1" is 1 + (127 << 24), or 127.0.0.1. The refusal of more than four parts above keeps
  // the shift count valid.
  uint64_t last_limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// An opaque host may hold controls other than NUL, since parse_host encodes them afterwards, and
// "%", since its escapes are left undecoded.
bool forbidden_host_char(unsigned char c, bool opaque) {
  if (c < 0x20 || c == 0x7f) return !opaque || c == 0;
  static constexpr std::string_view forbidden = " #/:<>?@[\\]^|";
  if (forbidden.find(char(c)) != std::string_view::npos) return true;
  return !opaque && c == '%';
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 3) return std::nullopt;
    std::string out = "[";
    for (char c : input.substr(1, input.size() - 2)) {
      if (hex_value(c) < 0 && c != ':' && c != '.') return std::nullopt;
      out += lower(c);
    }
    return out + "]";
  }
  if (!special) {
    for (unsigned char c : input)
      if (forbidden_host_char(c, true)) return std::nullopt;
    return percent_encode(input, EncodeSet::c0);
  }
  // Decoding comes before the forbidden-character check, so that check sees the real characters:
  // "a%2Fb" becomes "a/b" and is refused.
  std::string decoded = text::percent_decode(input);
  for (char& c : decoded) c = lower(c);
  // Given an explicit length, g_utf8_validate also refuses NUL bytes, so a decoded "%00" cannot
  // cut short the c_str() passed on below.
  if (!g_utf8_validate(decoded.data(), gssize(decoded.size()), nullptr)) return std::nullopt;
  gchar* ascii = g_hostname_to_ascii(decoded.c_str());
  if (!ascii) return std::nullopt;
  // The converted string is owned here, so it is copied and freed before any of the later returns.
  std::string host = ascii;
  g_free(ascii);
  for (char& c : host) c = lower(c);
  if (host.empty()) return std::nullopt;
  for (unsigned char c : host)
    if (forbidden_host_char(c, false)) return std::nullopt;
  bool is_ipv4 = false;
  auto ipv4 = parse_ipv4(host, is_ipv4);
  if (is_ipv4) return ipv4;
  return host;
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// Four characters cover ".%2e" and "%2e.", six cover "%2e%2e", in either letter case.
bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4 && s[0] == '.') return is_single_dot(s.substr(1));
  if (s.size() == 4 && s[3] == '.') return is_single_dot(s.substr(0, 3));
  return s.size() == 6 && is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
}

// A hierarchical path: split on "/" (and "\" for special schemes), dot segments resolved, segments encoded.
std::string normalise_path(std::string_view path, bool special) {
  std::vector<std::string> segments;
  std::string current;
  // Ends the current segment; last means that no separator follows it. A closing dot segment then
  // leaves an empty segment so the path keeps its final slash: "/a/b/.." gives "/a/", while
  // "/a/../b" gives "/b". A ".." with nothing left to remove is dropped.
  auto flush = [&](bool last) {
    if (is_double_dot(current)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(current)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(current, EncodeSet::path));
    }
    current.clear();
  };
  // The leading separator is not a segment boundary of its own.
  size_t start = (!path.empty() && (path[0] == '/' || (special && path[0] == '\\'))) ? 1 : 0;
  for (size_t i = start; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/' || (special && c == '\\')) {
      flush(false);
    } else {
      current += c;
    }
  }
  // Runs for an empty path as well, where the empty segment it pushes becomes "/".
  flush(true);
  std::string out;
  for (auto& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

}  // namespace

// Builds href from left to right while rest, a view into input, shrinks past each part it has
// handled; input must therefore not change once rest is taken. Any part that fails its check ends
// the parse with nullopt, so a caller never gets a half-filled ParsedUrl.
std::optional<ParsedUrl> parse_url(std::string_view text) {
  // Leading and trailing controls and spaces go, and tabs and line breaks anywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input += c;

  size_t colon = input.find(':');
  // Text without a scheme, such as "index.html" or "//host/x", stops here.
  if (colon == std::string::npos || colon == 0 || !is_alpha(input[0])) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = input[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(c);
  }
  std::string_view rest = std::string_view(input).substr(colon + 1);
  bool special = is_special(scheme);

  ParsedUrl url;
  url.scheme = scheme;
  std::string out = scheme + ":";

  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  bool has_authority = special || (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/');
  if (special) {
    // Browsers skip any run of slashes after a special scheme's colon.
    size_t skip = 0;
    while (skip < rest.size() && is_slash(rest[skip])) ++skip;
    if (scheme == "file") skip = std::min<size_t>(skip, 2);
    rest.remove_prefix(skip);
  } else if (has_authority) {
    rest.remove_prefix(2);
  }

  if (has_authority) {
    size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    std::string userinfo;
    // The last "@" ends the user part. In "a@b@host" the host is "host", and the earlier "@" is
    // encoded to "%40".
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view info = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      size_t sep = info.find(':');
      std::string user = percent_encode(info.substr(0, sep), EncodeSet::userinfo);
      std::string pass = sep == std::string_view::npos ? "" : percent_encode(info.substr(sep + 1), EncodeSet::userinfo);
      if (!user.empty() || !pass.empty()) userinfo = user + (pass.empty() ? "" : ":" + pass) + "@";
    }
    std::string_view host_text = authority;
    std::string port_text;
    size_t bracket = authority.rfind(']');
    size_t port_colon = authority.rfind(':');
    // A colon inside brackets belongs to the address: "[::1]" has no port, while "[::1]:8080" is
    // split at its last colon.
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
      host_text = authority.substr(0, port_colon);
      port_text = std::string(authority.substr(port_colon + 1));
    }
    std::string host;
    if (scheme == "file" && host_text.empty()) {
      host = "";
    } else {
      if (host_text.empty()) {
        if (special || !userinfo.empty() || !port_text.empty()) return std::nullopt;
      } else {
        auto parsed = parse_host(host_text, special);
        if (!parsed) return std::nullopt;
        host = *parsed;
      }
    }
    std::string port;
    if (!port_text.empty()) {
      uint32_t value = 0;
      for (char c : port_text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + uint32_t(c - '0');
        if (value > 65535) return std::nullopt;
      }
      if (int(value) != default_port(scheme)) port = ":" + std::to_string(value);
    }
    if (host == "localhost" && scheme == "file") host.clear();
    url.host = host;
    url.has_userinfo = !userinfo.empty();
    out += "//" + userinfo + host + port;
  }

  size_t query_at = rest.find('?');
  size_t fragment_at = rest.find('#');
  // A "?" after the "#" is part of the fragment and starts no query.
  if (query_at != std::string_view::npos && fragment_at != std::string_view::npos && query_at > fragment_at)
    query_at = std::string_view::npos;
  std::string_view path = rest.substr(0, std::min(query_at, fragment_at));
  if (special || has_authority) {
    out += (path.empty() && !special) ? "" : normalise_path(path, special);
  } else {
    out += percent_encode(path, EncodeSet::c0);
  }
  if (query_at != std::string_view::npos) {
    std::string_view query = rest.substr(query_at + 1, fragment_at == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : fragment_at - query_at - 1);
    out += "?" + percent_encode(query, special ? EncodeSet::special_query : EncodeSet::query);
  }
  if (fragment_at != std::string_view::npos) {
    out += "#" + percent_encode(rest.substr(fragment_at + 1), EncodeSet::fragment);
  }
  url.href = out;
  return url;
}

}  // namespace norvane
