#include "core/helper_processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <filesystem>
#include <string>

namespace norvane {
namespace {

bool names_program(const std::string& cmdline, std::string_view program) {
  size_t start = 0;
  while (start < cmdline.size()) {
    size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    std::string_view word(cmdline.data() + start, end - start);
    size_t slash = word.rfind('/');
    if ((slash == std::string_view::npos ? word : word.substr(slash + 1)) == program) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string read_proc_text(const std::filesystem::path& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A process that ends while it is read answers ESRCH: it is no longer running, so it reads as nothing.
    if (n < 0) text.clear();
    break;
  }
  ::close(fd);
  return text;
}

std::vector<int> live_children_running(std::string_view program) {
  std::vector<int> found;
  const pid_t self = getpid();
  std::error_code error;
  // Processes come and go while /proc is walked; nothing here may throw, since it runs inside the main loop.
  std::filesystem::directory_iterator entries("/proc", error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const auto& entry = *entries;
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_proc_text(entry.path() / "stat");
    // "pid (comm) state ppid ...": the command name may hold spaces and parentheses, so read from the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    char state = stat[close + 2];
    if (state == 'Z' || state == 'X') continue;
    if (std::atoi(stat.c_str() + close + 4) != self) continue;
    if (names_program(read_proc_text(entry.path() / "cmdline"), program)) found.push_back(std::atoi(name.c_str()));
  }
  return found;
}

}  // namespace norvane
