// bench_updates FEED CA PUBKEY_FILE ROOT: checks the feed, installs its release into the self-contained ROOT and
// prints {seconds, bytes, messages, peak_rss_kb} for the install (download, verify, unpack, switch) as one JSON line.
#include <sodium.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "updates/updater.h"

using namespace norvane::updates;

// Runs the check first and starts the clock only for the install. Both calls share the same
// pending object and running version, so their order matters.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_updates FEED CA PUBKEY_FILE ROOT\n");
    return 2;
  }
  std::ifstream key_file(argv[3], std::ios::binary);
  std::stringstream key;
  key << key_file.rdbuf();
  std::string text = key.str();
  // The length from libsodium counts the closing NUL: 3 bytes of input need 4 characters plus 1.
  // The resize below drops that extra byte from the string.
  std::string pubkey(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(pubkey.data(), pubkey.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  pubkey.resize(pubkey.size() - 1);

  UpdaterSettings settings;
  settings.endpoints = {argv[1]};
  settings.http.ca_file = argv[2];
  settings.http.user_agent = "Norvane-bench";
  settings.pubkey = pubkey;
  Version running = *parse_version("0.13.0");
  Pending pending;
  CheckAnswer check = update_check(pending, settings, running, false, true);
  // An answer without an error but with no release also ends here, since there would be nothing to
  // install.
  if (!check.error.empty() || !check.info) {
    std::fprintf(stderr, "check: %s\n", check.error.c_str());
    return 1;
  }
  uint64_t messages = 0, bytes = 0;
  auto start = std::chrono::steady_clock::now();
  std::string failed = update_install(pending, std::filesystem::path(argv[4]), running, [&](const Progress& p) {
    ++messages;
    // Each message replaces the value, so the last one's count is printed, not a sum.
    bytes = p.downloaded;
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!failed.empty()) {
    std::fprintf(stderr, "install: %s\n", failed.c_str());
    return 1;
  }
  rusage usage{};
  // The peak covers the whole process up to now, including the check; Linux reports it in
  // kilobytes.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"seconds\":%.3f,\"bytes\":%llu,\"messages\":%llu,\"peak_rss_kb\":%ld}\n", seconds,
              static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(messages), usage.ru_maxrss);
  return 0;
}
