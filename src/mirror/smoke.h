// Smoke self-test: `norvane --smoke <path>` runs as usual while a thread watches the mirror store from outside, then
// writes a JSON report to <path> and ends the process with 0 (passed and written) or 1.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvane {

// The report path when the first "--smoke" (exact, case-sensitive) is followed by a non-empty argument.
std::optional<std::filesystem::path> smoke_report_path(const std::vector<std::string>& args);

// The names of the operations answered so far and when the last one was; shared by the endpoint and the smoke thread.
class SmokeLog {
 public:
  SmokeLog();
  void record_op(const std::string& name);

  struct Snapshot {
    std::vector<std::string> ops;  // ascending, each once
    std::chrono::steady_clock::duration since_last;
  };
  Snapshot snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ops_;
  std::chrono::steady_clock::time_point last_;
};

struct SmokeRows {
  std::int64_t doc_update = 0, doc_snapshot = 0, blob = 0, meta = 0;
};

struct SmokeReport {
  bool ok = false;
  std::vector<std::string> ops;
  std::optional<std::string> store_id;
  std::optional<std::int64_t> seq;
  SmokeRows rows;
  std::uint64_t elapsed_ms = 0;
  std::optional<std::string> error;
};

// The poll's timing; tests shorten it.
struct SmokeTiming {
  std::chrono::milliseconds interval{250};
  std::chrono::milliseconds quiet{3000};
  std::chrono::milliseconds give_up{90000};
};

// A smoke run that could not take place: "ok" false, nothing read, the reason as its error.
inline constexpr const char* kSmokeInstanceRunning = "Norvane is already running on this profile; the smoke run needs it to itself";
SmokeReport smoke_failed_report(std::string error);

// The run id the page is given ("?smoke=<id>") and writes back into the store as meta row "smoke_run" (its JSON
// text), so that a pass needs a row the web application wrote itself.
inline constexpr const char* kSmokeMarkKey = "smoke_run";
std::string smoke_run_id();

// web_mark: the run id to find in meta row "smoke_run" before the poll may pass; none asks for no such row.
SmokeReport smoke_poll(const SmokeLog& log, const std::filesystem::path& data_dir, SmokeTiming timing = {},
                       std::optional<std::string> web_mark = {});
std::string smoke_report_json(const SmokeReport& report);
// 0 when the report says ok and was written, else 1.
int smoke_write_report(const std::filesystem::path& path, const SmokeReport& report);

// Polls, writes the report and ends the process at once with the report's exit code (no close hand-shake).
void start_smoke_thread(std::filesystem::path data_dir, std::filesystem::path report_path,
                        std::shared_ptr<SmokeLog> log, std::optional<std::string> web_mark = {},
                        SmokeTiming timing = {});

}  // namespace norvane

// The host reaches these with or without the namespace.
using norvane::SmokeLog;
using norvane::smoke_report_path;
using norvane::start_smoke_thread;
