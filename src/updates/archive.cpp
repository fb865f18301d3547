/*
 * Unpacks a ZIP in two passes over one open archive: the first checks names, types and declared
 * sizes without touching the disk, the second makes folders and writes files. The byte limit is
 * applied in both, because a declared size may be absent or differ from what really unpacks.
 * Errors come back as text, and a failure in the second pass leaves the target folder with what
 * was written so far.
 */
#include "updates/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace norvane::updates {
namespace {

struct ZipCloser {
  // The archive is only read, so it is discarded rather than closed with zip_close, which would
  // write changes back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// A relative name of plain components; a folder's name ends in "/".
bool safe_name(std::string_view name, bool& is_folder) {
  is_folder = name.ends_with('/');
  // Only one slash is removed: "a//" becomes "a/", whose empty last part is refused below.
  if (is_folder) name.remove_suffix(1);
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // With <= a name that still ends in a slash gets one more round, which sees the empty part.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// The entry's Unix type from its external attributes; 0 when the archive names none (then the name decides).
mode_t unix_mode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return 0;
  // The Unix mode sits in the upper 16 bits: 0x81ED0000 gives 0100755, a regular file with mode
  // 0755.
  return system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
}

// Makes each level in turn, so "a/b" makes a and then a/b. A trailing slash adds no level, because
// start then reaches the end of the name.
bool make_folders(const std::filesystem::path& into, std::string_view relative) {
  std::filesystem::path at = into;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    at /= std::string(relative.substr(start, end - start));
    if (::mkdir(at.c_str(), 0755) != 0) {
      struct stat info{};
      // A level that exists is fine if it is a real folder; lstat does not follow links, so a link
      // to a folder is refused.
      if (errno != EEXIST || ::lstat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    start = end + 1;
  }
  return true;
}

// write may take fewer bytes than asked, so the loop goes on with the rest. On false, errno is
// still that of the failed write, and the caller puts it in its message.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += wrote;
    size -= size_t(wrote);
  }
  return true;
}

}  // namespace

std::string extract_zip(const std::filesystem::path& zip, const std::filesystem::path& into,
                        const ArchiveLimits& limits) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return kNotAnArchive;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return kNotAnArchive;
  if (uint64_t(count) > limits.max_entries) return kArchiveTooLarge;

  // Every entry is judged before the first byte is written.
  uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) return kUnsafeEntry;
    bool folder;
    if (!safe_name(stat.name, folder)) return kUnsafeEntry;
    mode_t type = unix_mode(archive.get(), i) & S_IFMT;
    // A stated type must agree with the name: a regular file without the final slash, or a folder
    // with it. Links and devices match neither.
    if (type != 0 && !(type == S_IFREG && !folder) && !(type == S_IFDIR && folder)) return kUnsafeEntry;
    if (stat.valid & ZIP_STAT_SIZE) declared += stat.size;
    if (declared > limits.max_bytes) return kArchiveTooLarge;
  }

  // mkdir fails on an existing path, so whatever the second pass meets in the folder came from
  // this same archive.
  if (::mkdir(into.c_str(), 0700) != 0) return kUnsafeEntry;
  uint64_t written = 0;
  std::vector<char> buffer(1 << 16);
  for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
    std::string name = zip_get_name(archive.get(), i, 0);
    bool folder = name.ends_with('/');
    if (folder) {
      if (!make_folders(into, name)) return kUnsafeEntry;
      continue;
    }
    // An archive need not list a file's parent folders, or may list them later, so they are made
    // here.
    auto slash = name.rfind('/');
    if (slash != std::string::npos && !make_folders(into, std::string_view(name).substr(0, slash)))
      return kUnsafeEntry;
    // One execute bit, whoever it is for, is enough: 0744 becomes 0755, while 0640 becomes 0644.
    mode_t mode = (unix_mode(archive.get(), i) & 0111) ? 0755 : 0644;
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), i, 0));
    if (!entry) return kNotAnArchive;
    // O_EXCL: a second entry of the same name is refused, never merged into the first.
    int fd = ::open((into / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return kUnsafeEntry;
    std::string failed;
    while (failed.empty()) {
      zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (got < 0) failed = kNotAnArchive;  // a damaged entry or a wrong checksum
      if (got <= 0) break;
      // Counted before writing, so the piece that crosses the limit does not reach the disk.
      written += uint64_t(got);
      if (written > limits.max_bytes) failed = kArchiveTooLarge;
      else if (!write_all(fd, buffer.data(), size_t(got))) failed = "The update could not be unpacked: " + std::string(std::strerror(errno));
    }
    // The umask cuts the mode given to open (0755 under umask 077 becomes 0700), so it is set
    // again here.
    if (failed.empty() && ::fchmod(fd, mode) != 0) failed = kUnsafeEntry;
    // Flushed before the next entry, so an empty answer means that each file's data was synced.
    if (failed.empty() && ::fsync(fd) != 0) failed = "The update could not be unpacked: " + std::string(std::strerror(errno));
    ::close(fd);
    if (!failed.empty()) return failed;
  }
  return "";
}

}  // namespace norvane::updates
