#include "commands/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

#include "text/percent.h"
#include "text/utf8.h"

namespace norvane {
namespace {

// Names are worked on as code points; these read and write them.
using text::encode_utf8;
using text::lenient_code_points;
using text::utf8_length;

constexpr size_t kMaxNameChars = 200;
// What one name component may hold on Linux file systems (NAME_MAX).
constexpr size_t kMaxNameBytes = 255;
// A longer tail after the last dot is part of the name, not an extension worth keeping.
constexpr size_t kMaxExtensionBytes = 16;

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

std::string system_text(int error) { return std::system_category().message(error); }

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
    char suffix[17];
    snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    temp_path = folder + "/.norvane-save-" + suffix + ".tmp";
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string file_name_from_header(std::optional<std::string_view> header) {
  if (!header) return {};
  for (char c : *header) {
    auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 32 || b > 126)) return {};
  }
  return text::lenient_utf8(text::percent_decode(*header));
}

std::string sanitize_export_name(std::string_view name) {
  std::u32string text = lenient_code_points(name);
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
  return encode_utf8(kept);
}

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
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);

  std::string temp_path;
  int fd = open_temporary(folder, temp_path);
  if (fd < 0) return system_text(errno);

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
  if (::fsync(fd) != 0) return fail(errno);
  int closed = ::close(fd);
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
  if (!body_is_raw) return {false, kRawBodyRequired};
  std::string name = sanitize_export_name(file_name_from_header(file_name_header));
  return save_file_blocking(dialog, name, body);
}

}  // namespace norvane
