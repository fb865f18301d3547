/*
 * Reads the release feed, remembers an available update in `Pending`, and later installs it. A
 * check tries the endpoints in turn, validates the JSON and compares versions; its record carries
 * the address, signature and settings the install will use. The install copies that record,
 * streams the package into a staging folder, verifies it and the version it was signed for, and
 * only then hands it to install_release. The mutex guards just the record, never the network or
 * disk work.
 */
#include "updates/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "updates/minisign.h"

namespace norvane::updates {
namespace fs = std::filesystem;
namespace {

std::string missing_field(const char* field) {
  return std::string("the `") + field + "` field was not set on the updater response";
}

// A missing or null field gives nullopt with `error` untouched; only a value of another type sets
// it. Callers share one `error` string, so they have to look at it after each call, before
// treating nullopt as absent.
std::optional<std::string> text_field(const nlohmann::json& object, const char* key, std::string& error) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    error = std::string("the `") + key + "` field of the updater response is not text";
    return std::nullopt;
  }
  return found->get<std::string>();
}

bool has_header(const RequestHeaders& headers, std::string_view name) {
  // Header names ignore case. Lengths are compared first, since strncasecmp over a fixed count
  // would otherwise accept a longer key with the same beginning.
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.c_str(), name.data(), name.size()) == 0) return true;
  return false;
}

// UINT64_MAX - b cannot wrap, so the test is exact: adding 10 to UINT64_MAX - 3 gives UINT64_MAX,
// which still compares as over a smaller limit.
uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The staging folder goes with every return of the install, whatever it held.
struct StagingFolder {
  fs::path path;
  ~StagingFolder() {
    std::error_code error;
    // The path is empty when the folder could not be made, and then there is nothing to remove.
    if (!path.empty()) fs::remove_all(path, error);
  }
};

struct Download {
  std::string error;
};

// Streams the package to a new file and answers with an empty error when it is complete and
// flushed. The callbacks write to `error` and `progress` by reference, so both must outlive
// http_get.
Download download(const UpdateRecord& update, const fs::path& file,
                  const std::function<void(const Progress&)>& on_progress) {
  // O_EXCL insists on creating the file, so an existing one is never written into.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {std::string("The update could not be saved: ") + std::strerror(errno)};
  const uint64_t limit = update.settings.max_package_bytes;
  std::string error;
  Progress progress;
  HttpRequest request;
  request.url = update.url;
  request.headers = update.headers;
  // A record that brings its own Accept header keeps it.
  if (!has_header(request.headers, "accept")) request.headers.emplace_back("Accept", "application/octet-stream");
  request.on_head = [&](long status, const std::optional<std::string>& length) {
    if (status < 200 || status > 299) {
      error = "Download request failed with status: " + status_text(status);
      return false;
    }
    // An unreadable length leaves `total` empty, and then only the limit bounds the download. A
    // readable one above the limit refuses the package before any body is taken.
    progress.total = read_content_length(length);
    if (progress.total && *progress.total > limit) {
      error = "The update is larger than " + std::to_string(limit >> 20) + " MiB, so it was not downloaded.";
      return false;
    }
    return true;
  };
  request.on_chunk = [&](const char* data, size_t size) {
    progress.downloaded = saturating_add(progress.downloaded, size);
    // Tested before the write, so the file never grows past the limit or the announced size. With
    // a total of 1000 and 900 received, a chunk of 200 makes 1100 and stops the transfer.
    if (progress.downloaded > limit || (progress.total && progress.downloaded > *progress.total)) {
      error = "The download sent more than the update's size, so it was stopped.";
      return false;
    }
    on_progress(progress);
    // write may take only part of the chunk, so the rest is offered again; an interrupting signal
    // just repeats the call.
    while (size > 0) {
      ssize_t wrote = ::write(fd, data, size);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) {
        error = std::string("The update could not be saved: ") + std::strerror(errno);
        return false;
      }
      data += wrote;
      size -= size_t(wrote);
    }
    return true;
  };
  HttpResult result = http_get(request, update.settings.http);
  // When a callback stopped the transfer, its own message is the precise one and is kept. The
  // client's error is used only if no callback stopped it.
  if (result.stopped && error.empty()) error = "The download was stopped.";
  if (!result.stopped && !result.error.empty()) error = result.error;
  if (error.empty() && ::fsync(fd) != 0) error = std::string("The update could not be saved: ") + std::strerror(errno);
  ::close(fd);
  return {error};
}

std::string check_signed_version(const std::string& trusted_comment, const std::string& announced,
                                 const Version& running) {
  auto signed_text = signed_version(trusted_comment);
  // A signature without a version could be replayed for any release, an older one included.
  if (!signed_text) return kUnversionedSignature;
  if (!same_signed_version(*signed_text, announced))
    return "The update was signed for version " + *signed_text + " but the update endpoint announced version " +
           announced + ". The endpoint response may have been tampered with to force installing a different release.";
  // parse_version accepts no leading v, though the comparison above tolerates one. Text that
  // matched but is no semantic version is refused here.
  std::string_view bare = *signed_text;
  while (bare.starts_with('v')) bare.remove_prefix(1);
  auto parsed = parse_version(bare);
  if (!parsed || !is_newer(*parsed, running))
    return "The update's signature names version " + *signed_text +
           ", which is not newer than this copy, so it was not installed.";
  return "";
}

}  // namespace

// The fields are validated before versions are compared, so a malformed feed is an error even when
// its release is old.
FeedRead read_release(const std::string& body, const Version& running) {
  // With exceptions switched off, bad JSON comes back as a discarded value.
  nlohmann::json feed = nlohmann::json::parse(body, nullptr, false);
  if (feed.is_discarded() || !feed.is_object()) return {"the updater response is not a JSON object", {}};
  std::string error;
  auto version_text = text_field(feed, "version", error);
  if (!error.empty()) return {error, {}};
  if (!version_text) return {missing_field("version"), {}};
  auto version = parse_version(*version_text);
  if (!version) return {"the `version` field of the updater response is not a semantic version", {}};
  Release release{*version_text, text_field(feed, "notes", error), {}, {}};
  if (!error.empty()) return {error, {}};
  auto date = text_field(feed, "pub_date", error);
  if (!error.empty() || (date && !is_rfc3339(*date)))
    return {"the `pub_date` field of the updater response is not an RFC 3339 date and time", {}};

  // `entry` points at the object that holds `url` and `signature`, so one piece of code reads both
  // layouts. A `platforms` object without this target still falls back to a top-level `url`; the
  // platform message appears only when that is absent too.
  const nlohmann::json* entry = &feed;
  auto platforms = feed.find("platforms");
  if (platforms != feed.end() && platforms->is_object() && platforms->contains(kTarget)) {
    entry = &(*platforms)[kTarget];
    if (!entry->is_object()) return {std::string("the `platforms` entry `") + kTarget + "` is not an object", {}};
  } else if (!feed.contains("url")) {
    if (platforms != feed.end())
      return {std::string("the platform `") + kTarget + "` was not found in the response's `platforms` object", {}};
    return {missing_field("url"), {}};
  }
  auto url = text_field(*entry, "url", error);
  if (!error.empty()) return {error, {}};
  if (!url) return {missing_field("url"), {}};
  auto signature = text_field(*entry, "signature", error);
  if (!error.empty()) return {error, {}};
  if (!signature) return {missing_field("signature"), {}};
  if (!is_https_url(*url)) return {"the update's download address must use https", {}};
  release.url = *url;
  release.signature = *signature;
  // An empty error without a release means "up to date", which fetch_feed takes as a final answer.
  if (!is_newer(*version, running)) return {"", std::nullopt};
  return {"", release};
}

FeedRead fetch_feed(const UpdaterSettings& settings, const Version& running) {
  if (settings.endpoints.empty()) return {kNoEndpoints, {}};
  // All endpoints are tested before the first request, so a single insecure one refuses the whole
  // list, wherever it stands.
  for (const auto& endpoint : settings.endpoints)
    if (!is_https_url(endpoint)) return {kInsecureEndpoint, {}};
  std::string last_failure;
  // The first endpoint with a usable answer wins, even if that answer is "no update". Later ones
  // are asked only after a failure, and the last recorded failure is what the caller sees.
  for (const auto& endpoint : settings.endpoints) {
    long status = 0;
    std::string body;
    bool too_large = false;
    HttpRequest request;
    request.url = endpoint;
    request.headers = {{"Accept", "application/json"}};
    request.on_head = [&](long answered, const std::optional<std::string>&) {
      status = answered;
      // A 204 has no body to read, so it stops here like a failed status; the saved `status` tells
      // them apart afterwards.
      return status >= 200 && status <= 299 && status != 204;
    };
    request.on_chunk = [&](const char* data, size_t size) {
      // The assignment sets the flag and its negation returns false, which stops the transfer
      // before the chunk is stored.
      if (body.size() + size > settings.max_feed_bytes) return !(too_large = true);
      body.append(data, size);
      return true;
    };
    HttpResult result = http_get(request, settings.http);
    // Tested before the client's error, because refusing the body above must not turn "no update"
    // into a failure.
    if (status == 204) return {"", std::nullopt};
    if (too_large) {
      last_failure = "the updater response is larger than allowed";
      continue;
    }
    if (!result.error.empty()) {
      last_failure = result.error;
      continue;
    }
    // No message is recorded for a bad status, so an earlier endpoint's failure stays, or the
    // general message is used if there was none.
    if (status < 200 || status > 299) continue;
    FeedRead read = read_release(body, running);
    if (read.error.empty()) return read;
    last_failure = read.error;
  }
  return {last_failure.empty() ? std::string(kNoValidRelease) : last_failure, {}};
}

CheckAnswer update_check(Pending& pending, const UpdaterSettings& settings, const Version& running, bool smoke,
                         bool can_install) {
  if (smoke) return {};
  FeedRead read = fetch_feed(settings, running);
  // Returns before the lock, so a failed check keeps the update found earlier. A successful check
  // that finds nothing stores an empty record and clears it.
  if (!read.error.empty()) return {read.error, {}};
  CheckAnswer answer;
  std::optional<UpdateRecord> record;
  if (read.release) {
    answer.info = UpdateInfo{read.release->version, read.release->notes, can_install};
    record = UpdateRecord{read.release->version, read.release->notes, read.release->url, read.release->signature,
                          {}, settings};
  }
  std::lock_guard lock(pending.mutex);
  pending.update = std::move(record);
  return answer;
}

std::optional<uint64_t> read_content_length(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  std::string_view text = *header;
  // Rejects blanks and control characters at either end as well as inside.
  for (char c : text)
    if (c < 0x21 || c > 0x7e) return std::nullopt;
  // from_chars takes no plus sign, so one is removed by hand: "+1024" gives 1024, while "++5"
  // fails on the second. "1,024" stops at the comma and is refused, because `end` is not the end
  // of the text.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string update_install(Pending& pending, const std::optional<fs::path>& root, const Version& running,
                           const std::function<void(const Progress&)>& on_progress, const StepHook& hook) {
  std::optional<UpdateRecord> update;
  {
    std::lock_guard lock(pending.mutex);
    // Works on a copy, so a check running meanwhile can replace the record without affecting this
    // install. The record stays in `pending`, which lets a failed install be tried again.
    update = pending.update;
  }
  if (!update) return kNothingPending;
  if (!root) return kManagedElsewhere;

  // Nothing outside this folder is written until the signature holds.
  StagingFolder staging{make_staging_folder(*root)};
  if (staging.path.empty()) return kNoStagingFolder;
  fs::path package = staging.path / "package.zip";
  if (Download got = download(*update, package, on_progress); !got.error.empty()) return got.error;
  if (hook) hook("downloaded");

  Verified verified = verify_file(package, update->settings.pubkey, update->signature);
  if (!verified.error.empty()) return verified.error;
  // The announced version is checked against the signed one before it is used as the release's
  // folder name.
  if (std::string wrong = check_signed_version(verified.trusted_comment, update->version, running); !wrong.empty())
    return wrong;
  if (hook) hook("verified");

  return install_release(*root, staging.path, package, update->version, update->settings.archive, hook);
}

}  // namespace norvane::updates
