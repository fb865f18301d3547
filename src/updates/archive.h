// Unpacking the update's ZIP (libzip) into a fresh folder, refusing whatever could reach outside it or fill the
// disk: absolute names, "..", backslashes, links, devices and other special files, more entries or bytes than the
// limits. Only the executable bit of an entry's mode survives (0755 or 0644; folders 0755).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace norvane::updates {

inline constexpr const char* kNotAnArchive = "invalid updater binary format";
inline constexpr const char* kUnsafeEntry = "The update's archive holds an entry that cannot be unpacked safely, so it was not installed.";
inline constexpr const char* kArchiveTooLarge = "The update's archive unpacks to more than is allowed, so it was not installed.";

struct ArchiveLimits {
  uint64_t max_entries = 20000;
  uint64_t max_bytes = uint64_t(4) << 30;  // unpacked, all entries together
};

// `into` must not exist yet; it is made 0700. Empty answer: every entry was written and flushed.
std::string extract_zip(const std::filesystem::path& zip, const std::filesystem::path& into,
                        const ArchiveLimits& limits);

}  // namespace norvane::updates
