// The updater: asks the feed whether a newer release exists, keeps what it found in `Pending`, and installs it:
// download (streamed to the staging folder, bounded), minisign check, unpack, switch of `current`.
//
// Feed (GET {endpoint}, Accept application/json; 204 or an older/equal version: no update):
//   {"version": semver, "notes"?: text, "pub_date"?: RFC 3339,
//    "platforms"?: {"linux-x86_64": {"url", "signature"}},  tried first, else
//    "url"?: https address of the package, "signature"?: Base64 of the minisign signature file}
// The package is a ZIP of a self-contained release with the program `norvane` at its top (updates/layout.h).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "updates/archive.h"
#include "updates/http.h"
#include "updates/layout.h"
#include "updates/version.h"

namespace norvane::updates {

inline constexpr const char* kTarget = "linux-x86_64";
inline constexpr uint64_t kMaxPackageBytes = uint64_t(512) << 20;

inline constexpr const char* kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr const char* kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr const char* kNoValidRelease = "Could not fetch a valid release JSON from the remote";
inline constexpr const char* kNothingPending = "There is no update to install. Check for updates first.";
inline constexpr const char* kManagedElsewhere =
    "This copy of Norvane is updated by the system's package manager.";
inline constexpr const char* kUnversionedSignature =
    "The update's signature names no version, so it was not installed.";

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the minisign public-key file
  std::string install_mode = "passive";
  HttpOptions http;
  uint64_t max_package_bytes = kMaxPackageBytes;
  uint64_t max_feed_bytes = 1 << 20;
  ArchiveLimits archive;
};

// What a check found, and everything its install needs.
struct UpdateRecord {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
  RequestHeaders headers;
  UpdaterSettings settings;
};

// The update the last successful check found; held until a later check replaces it.
struct Pending {
  std::mutex mutex;
  std::optional<UpdateRecord> update;
};

struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  bool can_install = false;
};

struct CheckAnswer {
  std::string error;  // empty: `info` is the answer (none: no update)
  std::optional<UpdateInfo> info;
};

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// Empty error and no release: the feed offers nothing newer than `running`.
struct FeedRead {
  std::string error;
  std::optional<Release> release;
};

// The release description's reading; `running` decides whether it is an update.
FeedRead read_release(const std::string& body, const Version& running);
FeedRead fetch_feed(const UpdaterSettings& settings, const Version& running);

// In smoke mode nothing is fetched and `pending` is left alone.
CheckAnswer update_check(Pending& pending, const UpdaterSettings& settings, const Version& running, bool smoke,
                         bool can_install);

struct Progress {
  uint64_t downloaded = 0;
  std::optional<uint64_t> total;
};

// Content-Length as sent: visible ASCII, an optional "+", decimal digits, no overflow.
std::optional<uint64_t> read_content_length(const std::optional<std::string>& header);

// Empty answer: installed, `current` names the new release; the caller restarts. `root`: the self-contained
// install's, none when this copy is not one.
std::string update_install(Pending& pending, const std::optional<std::filesystem::path>& root,
                           const Version& running, const std::function<void(const Progress&)>& on_progress,
                           const StepHook& hook = {});

}  // namespace norvane::updates
