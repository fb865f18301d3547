/*
 * Saves bytes under a name that a request suggests and a dialog settles. The header value is
 * percent-decoded, repaired to valid UTF-8 and reduced to a single usable file name, which the
 * dialog gets as its suggestion. The path chosen there is then written through a temporary file
 * and a rename, so a failed write leaves the old file as it was. Names are handled as code points
 * in between, so no cut can split a character.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

namespace norvane {
namespace {

// Counted in code points, so the byte limit is needed as well: 200 four-byte characters would take
// 800 bytes.
constexpr size_t kMaxNameChars = 200;
// What one name component may hold on Linux file systems (NAME_MAX).
constexpr size_t kMaxNameBytes = 255;
// A longer tail after the last dot is part of the name, not an extension worth keeping.
constexpr size_t kMaxExtensionBytes = 16;

// Expects a valid code point, which decode_code_points ensures. U+00E9 takes the two-byte branch:
// E9 >> 6 is 3, giving C3, and the low six bits, 29, give A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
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

size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Decodes with the "maximal subpart" rule: an invalid or cut-short sequence becomes one U+FFFD and decoding goes on
// at the first byte that could not belong to it.
std::u32string decode_code_points(std::string_view bytes) {
  std::u32string out;
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    }
    size_t need = 0;
    char32_t c = 0;
    // These bounds apply to the first continuation byte only. The special cases below narrow them
    // to refuse overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, c = b & 0x0F;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, c = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool valid = true;
    for (size_t k = 0; k < need; ++k, ++j) {
      if (j >= bytes.size()) { valid = false; break; }
      auto cb = static_cast<unsigned char>(bytes[j]);
      if (cb < low || cb > high) { valid = false; break; }
      c = (c << 6) | (cb & 0x3F);
      low = 0x80, high = 0xBF;
    }
    out += valid ? c : U'\uFFFD';
    // On failure j is at the byte that did not fit, which is then read afresh: E2 82 41 gives one
    // U+FFFD and "A". j is always past i, so the loop moves on.
    i = j;
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Marks and overrides that reorder what is shown: "photo\u202Egnp.exe" would read as "photoexe.png".
bool is_direction_mark(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string trim(std::u32string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && is_white_space(text[start])) ++start;
  while (end > start && is_white_space(text[end - 1])) --end;
  return std::u32string(text.substr(start, end - start));
}

size_t encoded_size(std::u32string_view text) {
  size_t n = 0;
  for (char32_t c : text) n += utf8_length(c);
  return n;
}

// The longest prefix of text whose UTF-8 form fits in budget bytes.
std::u32string_view prefix_fitting(std::u32string_view text, size_t budget) {
  size_t used = 0, count = 0;
  while (count < text.size() && used + utf8_length(text[count]) <= budget) used += utf8_length(text[count++]);
  return text.substr(0, count);
}

// Shortens the stem and keeps a short extension. With 196 three-byte characters and ".pdf", 251
// bytes remain for the stem, so 83 characters (249 bytes) stay and the name takes 253. A dot at
// the very start does not count as an extension.
std::u32string cut_to_name_bytes(const std::u32string& name) {
  if (encoded_size(name) <= kMaxNameBytes) return name;
  size_t dot = name.rfind(U'.');
  if (dot != std::u32string::npos && dot > 0) {
    std::u32string_view extension = std::u32string_view(name).substr(dot);
    size_t extension_bytes = encoded_size(extension);
    if (extension_bytes <= kMaxExtensionBytes) {
      std::u32string cut(prefix_fitting(std::u32string_view(name).substr(0, dot), kMaxNameBytes - extension_bytes));
      return cut + std::u32string(extension);
    }
  }
  return std::u32string(prefix_fitting(name, kMaxNameBytes));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string system_text(int error) { return std::system_category().message(error); }

// write may accept only part of the bytes, so the loop goes on from done. An interrupted call is
// retried; after any other failure errno is left for the caller to report.
bool write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Opens a fresh temporary file in folder; mode 0666 lets the umask decide, as for any new file.
int open_temporary(const std::string& folder, std::string& temp_path) {
  std::random_device random;
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Two groups of eight hex digits and the terminating NUL.
    char suffix[17];
    snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    temp_path = folder + "/.norvane-save-" + suffix + ".tmp";
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes open fail with EEXIST rather than reuse an existing file, and only that error
    // is worth another name. Any other, such as a missing folder, returns at once with errno set.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) { return encode(decode_code_points(bytes)); }

std::string file_name_from_header(std::optional<std::string_view> header) {
  if (!header) return {};
  // A header with bytes outside printable ASCII and tab counts as absent; the empty result leads
  // sanitize_export_name to the default name.
  for (char c : *header) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 32 || b > 126)) return {};
  }
  std::string decoded;
  std::string_view text = *header;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a "%" with two hex digits after it is decoded, so "100%" stays as it is. The escapes
    // can spell any bytes, hence the lossy decoding at the end.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decode_utf8_lossy(decoded);
}

// The order of steps matters: " ..report.pdf " must be trimmed before its dots are at the front,
// and removing dots can bare a new space, as in ". name", hence the second trim. A name ending in
// a separator, or made only of dots, becomes empty and gets the default.
std::string sanitize_export_name(std::string_view name) {
  std::u32string text = decode_code_points(name);
  size_t slash = text.find_last_of(U"/\\");
  if (slash != std::u32string::npos) text = text.substr(slash + 1);

  std::u32string kept;
  for (char32_t c : text) {
    if (!is_control(c) && !is_direction_mark(c)) kept += c;
  }
  kept = trim(kept);
  size_t dots = kept.find_first_not_of(U'.');
  kept = dots == std::u32string::npos ? std::u32string() : kept.substr(dots);
  kept = trim(kept);
  if (kept.size() > kMaxNameChars) kept.resize(kMaxNameChars);
  kept = cut_to_name_bytes(kept);
  if (kept.empty()) return kDefaultExportName;
  return encode(kept);
}

// Returns an empty string on success and the system's error text otherwise. The temporary file
// sits in the target's own folder because rename cannot cross file systems.
std::string write_file_replacing(const std::string& chosen_path, std::span<const uint8_t> bytes) {
  std::string path = chosen_path;
  // A chosen link is written through, as opening it would, so the link itself stays in place.
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      path = resolved;
      free(resolved);
    }
  }
  size_t slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);

  std::string temp_path;
  int fd = open_temporary(folder, temp_path);
  if (fd < 0) return system_text(errno);

  // The error comes in as an argument, read from errno before close and unlink can overwrite it.
  // fd is captured by reference, so the lambda sees when it has been set to -1.
  auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp_path.c_str());
    return system_text(error);
  };
  struct stat old_info {};
  if (::stat(path.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode)) {
    // The replacement keeps the permissions of the file it replaces.
    if (::fchmod(fd, old_info.st_mode & 07777) != 0) return fail(errno);
  }
  if (!write_all(fd, bytes)) return fail(errno);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  if (::fsync(fd) != 0) return fail(errno);
  int closed = ::close(fd);
  // The descriptor is given up even if close failed; closing the number again could hit a file
  // another thread has just opened.
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp_path.c_str(), path.c_str()) != 0) return fail(errno);

  // The rename is only durable once the folder is synced; a failure here no longer undoes the save.
  int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return {};
}

// A cancelled dialog returns false with no error text, which sets it apart from a failure. bytes
// is only a view, so its buffer must stay alive while the dialog is open and until the write ends.
SaveOutcome save_file_blocking(SaveDialog& dialog, const std::string& name, std::span<const uint8_t> bytes) {
  SaveChoice choice = dialog.choose(name);
  switch (choice.kind) {
    case SaveChoice::Kind::cancelled: return {false, {}};
    case SaveChoice::Kind::failed: return {false, choice.error};
    case SaveChoice::Kind::chosen: break;
  }
  std::string error = write_file_replacing(choice.path, bytes);
  if (!error.empty()) return {false, error};
  return {true, {}};
}

SaveOutcome save_file_request(SaveDialog& dialog, bool body_is_raw, std::span<const uint8_t> body,
                              std::optional<std::string_view> file_name_header) {
  // Checked first, so a request with the wrong kind of body never opens a dialog.
  if (!body_is_raw) return {false, kRawBodyRequired};
  std::string name = sanitize_export_name(file_name_from_header(file_name_header));
  return save_file_blocking(dialog, name, body);
}

}  // namespace norvane
