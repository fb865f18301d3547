// What the updater's tests share: temporary folders, the loopback update host (tests/server, run by node), keys and
// signatures made at test time by minisign, ZIP packages built with libzip, and a TCP listener that counts who
// connects (a proxy that refuses every tunnel).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "updates/updater.h"

namespace norvane::updates::testing {

namespace fs = std::filesystem;

inline fs::path source_dir() { return fs::path(NORVANE_SOURCE_DIR); }

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "norvane-updates-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Runs a program without a shell; true when it exits 0.
inline bool run(std::vector<std::string> args) {
  pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A minisign key pair in its own folder; the public key as the configuration carries it.
struct SigningKey {
  TempDir dir;
  fs::path public_file = dir.path / "key.pub";
  fs::path secret_file = dir.path / "key.sec";
  SigningKey() { EXPECT_TRUE(run({"minisign", "-G", "-W", "-p", public_file, "-s", secret_file})); }
  std::string pubkey() const { return base64(read_text(public_file)); }
  // The Base64 signature file of `file`, as a feed carries it.
  std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const {
    fs::path signature = file.string() + ".minisig";
    std::vector<std::string> args = {"minisign", "-S", "-s", secret_file, "-m", file, "-x", signature, "-t", trusted_comment};
    if (legacy) args.insert(args.begin() + 2, "-l");
    EXPECT_TRUE(run(args));
    return base64(read_text(signature));
  }
};

struct ZipEntry {
  std::string name;
  std::string content;
  uint32_t mode = 0100644;  // Unix type and permissions
};

inline void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    zip_int64_t index = entry.name.ends_with('/') ? zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8)
                                                  : zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (entry.name.ends_with('/')) zip_source_free(source);
    ASSERT_GE(index, 0) << entry.name;
    zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// node tests/server/cli.mjs --updates DIR, for as long as the object lives.
class UpdateHost {
 public:
  explicit UpdateHost(const fs::path& dir) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close_range(3, ~0U, 0);  // the server keeps no pipe of ours (a death test's) open
      std::string cli = (source_dir() / "tests/server/cli.mjs").string();
      execlp("node", "node", cli.c_str(), "--updates", dir.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    auto info = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(info.is_discarded()) << line;
    if (info.is_discarded()) return;
    url_ = info["url"];
    ca_file_ = info["caFile"];
  }
  ~UpdateHost() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& url() const { return url_; }
  const std::string& ca_file() const { return ca_file_; }

 private:
  pid_t pid_ = -1;
  std::string url_, ca_file_;
};

// Accepts on 127.0.0.1, keeps the first line of each connection, answers 403 and closes.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 8);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Listener() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void serve() {
    while (!stopping_) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string line;
      char c;
      while (read(client, &c, 1) == 1 && c != '\n') line += c;
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
      }
      const char answer[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!write(client, answer, sizeof answer - 1);
      close(client);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

// Sets an environment variable for one scope.
struct ScopedEnv {
  std::string name;
  ScopedEnv(std::string key, const std::string& value) : name(std::move(key)) { setenv(name.c_str(), value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name.c_str()); }
};

}  // namespace norvane::updates::testing

namespace norvane::updates::testing {

// A running update host with its folder, a signing key, and settings that trust the host's authority.
class FeedTest : public ::testing::Test {
 protected:
  TempDir files;
  UpdateHost host{files.path};
  SigningKey key;
  Version running = *parse_version("0.13.0");
  Pending pending;

  UpdaterSettings settings(const std::string& query = "") const {
    UpdaterSettings s;
    s.endpoints = {host.url() + "/downloads/desktop/latest.json" + query};
    s.pubkey = key.pubkey();
    s.http.ca_file = host.ca_file();
    s.http.user_agent = "Norvane-test";
    return s;
  }
  void write_feed(const nlohmann::json& feed) { write_text(files.path / "latest.json", feed.dump()); }
  nlohmann::json feed(const std::string& version, const std::string& package = "package.zip",
                      const std::string& signature = "c2ln") const {
    return {{"version", version},
            {"notes", "Faster start"},
            {"pub_date", "2026-12-20T10:00:00Z"},
            {"platforms", {{kTarget, {{"url", host.url() + "/updates/" + package}, {"signature", signature}}}}}};
  }
};

}  // namespace norvane::updates::testing
