/*
 * Finds direct children of this process that are still running and have a given program on their
 * command line, by walking /proc and reading each process's stat before its cmdline.
 */
#include "helper_processes.h"

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace norvane {
namespace {

// The command line separates its arguments with NUL bytes. Each argument is compared by its last
// path component, so "/usr/bin/python3\0/opt/tool" matches both "python3" and "tool".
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

std::vector<int> live_children_running(std::string_view program) {
  std::vector<int> found;
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid ...": the command name may hold spaces and parentheses, so read from the last ')'.
    size_t close = stat.rfind(')');
    // In "12 (sh) S 1" the last ')' is at 6, the state at 8 and the parent pid from 10. An
    // unreadable stat gives an empty text and is skipped here.
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    char state = stat[close + 2];
    // A zombie stays listed until it is reaped, but it no longer runs.
    if (state == 'Z' || state == 'X') continue;
    if (std::atoi(stat.c_str() + close + 4) != self) continue;
    std::ifstream cmdline_file(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), std::istreambuf_iterator<char>());
    if (names_program(cmdline, program)) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace norvane
