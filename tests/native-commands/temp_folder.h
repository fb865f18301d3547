// A temporary folder that removes itself, with helpers to lay out files for a test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace norvane::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "norvane-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& root() const { return path_; }

  std::string file(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }
  // A file of the given size without writing its bytes (a hole).
  std::string sized_file(const std::string& name, off_t size) const {
    std::string p = file(name, "");
    if (::truncate(p.c_str(), size) != 0) std::abort();
    return p;
  }
  std::string folder(const std::string& name) const {
    std::filesystem::create_directory(path(name));
    return path(name);
  }
  std::string link(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, path(name));
    return path(name);
  }
  std::string fifo(const std::string& name) const {
    if (::mkfifo(path(name).c_str(), 0600) != 0) std::abort();
    return path(name);
  }

 private:
  std::string path_;
};

}  // namespace norvane::testing

#include <sys/wait.h>

#include <functional>

namespace norvane::testing {

// Runs fn in a child process that has dropped root (to "nobody") when the tests run as root, so permission checks
// apply; returns the text fn gave. Without root it simply runs fn here.
inline std::string as_unprivileged_user(const std::function<std::string()>& fn) {
  if (geteuid() != 0) return fn();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::abort();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string text = fn();
    ssize_t ignored = ::write(pipe_fds[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return text;
}

}  // namespace norvane::testing
