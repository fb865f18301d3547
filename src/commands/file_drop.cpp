#include "commands/file_drop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commands/files.h"
#include "text/utf8.h"

namespace norvane {
namespace {

// The last component of a path, ignoring trailing "/" and "/." as a path library would; nothing for "/" or "..".
std::optional<std::string> last_component(std::string_view path) {
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(1);
      continue;
    }
    break;
  }
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

void close_quietly(int fd) {
  while (::close(fd) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<DroppedFile> drop_state_register(DropState& state, const std::vector<std::string>& paths) {
  std::lock_guard lock(state.mutex);
  uint64_t generation = ++state.generation;
  std::vector<std::pair<std::string, std::string>> kept;
  std::vector<DroppedFile> result;
  for (const std::string& path : paths) {
    if (kept.size() == kMaxDroppedFiles) break;
    // A NUL would cut the path short at the system call and name another file than the one shown.
    if (path.find('\0') != std::string::npos) continue;
    struct stat info {};
    // stat follows links: a link to a file describes its target, a broken link fails.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    auto name = last_component(path);
    if (!name) continue;
    std::string id = std::to_string(generation) + "-" + std::to_string(kept.size());
    result.push_back({id, text::lenient_utf8(*name), static_cast<uint64_t>(info.st_size)});
    kept.emplace_back(std::move(id), path);
  }
  state.files = std::move(kept);
  return result;
}

std::optional<std::string> drop_state_lookup(DropState& state, std::string_view id) {
  std::lock_guard lock(state.mutex);
  for (const auto& [file_id, path] : state.files) {
    if (file_id == id) return path;
  }
  return std::nullopt;
}

DroppedFileRead read_dropped_file(const std::string& path, uint64_t limit,
                                  const std::function<void()>& between_check_and_open) {
  if (path.find('\0') != std::string::npos) return {{}, kFileGone};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {{}, kFileGone};
  if (!S_ISREG(info.st_mode)) return {{}, kNotAFile};
  if (static_cast<uint64_t>(info.st_size) > limit) return {{}, kFileTooLarge};
  if (between_check_and_open) between_check_and_open();

  // Non-blocking, so a FIFO swapped in after the check cannot hold the open; the checks are then repeated on the
  // descriptor, which is what is actually read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {{}, kFileUnreadable};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    close_quietly(fd);
    return {{}, kFileUnreadable};
  }
  if (!S_ISREG(opened.st_mode)) {
    close_quietly(fd);
    return {{}, kNotAFile};
  }
  if (static_cast<uint64_t>(opened.st_size) > limit) {
    close_quietly(fd);
    return {{}, kFileTooLarge};
  }

  // One byte past the limit tells a file that grew since the check from one that fits exactly.
  const uint64_t cap = limit + 1;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(opened.st_size) + 1, cap)));
  uint64_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (total == cap) break;
      bytes.resize(static_cast<size_t>(std::min<uint64_t>(cap, total * 2 + 4096)));
    }
    ssize_t n = ::read(fd, bytes.data() + total, bytes.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      close_quietly(fd);
      return {{}, kFileUnreadable};
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
  }
  close_quietly(fd);
  if (total > limit) return {{}, kFileTooLarge};
  bytes.resize(static_cast<size_t>(total));
  return {std::move(bytes), {}};
}

nlohmann::ordered_json file_drop_event_payload(double x, double y, const std::vector<DroppedFile>& files) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DroppedFile& file : files) {
    nlohmann::ordered_json entry;
    entry["id"] = file.id;
    entry["name"] = file.name;
    entry["size"] = file.size;
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json payload;
  payload["x"] = x;
  payload["y"] = y;
  payload["files"] = std::move(list);
  return payload;
}

}  // namespace norvane
