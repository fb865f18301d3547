/*
 * Watches the store through its own read-only SQLite connection and turns what it sees into a JSON
 * report and an exit code. The detached thread polls in rounds: each opens the store, reads its
 * state and row counts, then looks at the shared log of answered operations. A round passes once
 * the store has an id, the log has been quiet long enough and the expected mark, if one was given,
 * is found. Passing or running out of time ends the loop, and the report is written before the
 * process exits.
 */
#include "mirror/smoke.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "mirror/store.h"
#include "text/utf8.h"

namespace norvane {

namespace {

using Clock = std::chrono::steady_clock;

struct PollReads {
  std::optional<std::string> store_id;
  std::int64_t seq = 0;
  SmokeRows rows;
  std::optional<std::string> web_mark;  // the value of meta row "smoke_run"
};

// A string counts as valid when the lenient conversion gives it back unchanged.
bool valid_utf8(std::string_view s) {
  return text::lenient_utf8(s) == s;
}

// A table name cannot be a bound parameter, so it is joined into the SQL text; callers pass only
// literals.
bool smoke_count_rows(sqlite3* db, const char* table, std::int64_t& out) {
  std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  bool ok = sqlite3_bind_parameter_count(st) == 0 && sqlite3_step(st) == SQLITE_ROW;
  if (ok) out = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return ok;
}

// A missing row fails the read, but a NULL store id does not: the id stays empty, which keeps the
// round from passing while seq can still be reported.
bool smoke_query_mirror_state(sqlite3* db, PollReads& out) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT store_id, seq FROM mirror_state WHERE id = 1", -1, &st, nullptr) != SQLITE_OK)
    return false;
  bool ok = sqlite3_bind_parameter_count(st) == 0 && sqlite3_step(st) == SQLITE_ROW;
  if (ok) {
    int type = sqlite3_column_type(st, 0);
    if (type == SQLITE_TEXT) {
      std::string id(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
      ok = valid_utf8(id);
      if (ok) out.store_id = std::move(id);
    } else if (type != SQLITE_NULL) {
      ok = false;
    }
    if (ok && sqlite3_column_type(st, 1) != SQLITE_INTEGER) ok = false;
    if (ok) out.seq = sqlite3_column_int64(st, 1);
  }
  sqlite3_finalize(st);
  return ok;
}

// The meta row the web application writes in a smoke run; a missing row is a successful read of nothing.
bool query_web_mark(sqlite3* db, PollReads& out) {
  std::string sql = std::string("SELECT value FROM meta WHERE key = '") + kSmokeMarkKey + "'";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  int step = sqlite3_step(st);
  bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
  // A value that is not text leaves the mark empty, the same as a missing row.
  if (step == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
    out.web_mark = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                               static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  sqlite3_finalize(st);
  return ok;
}

// One look at the store from outside; any failure is dropped and the next poll tries again.
std::optional<PollReads> poll_once(const std::filesystem::path& data_dir) {
  // Never open the files while a full copy is being swapped in.
  std::lock_guard files(mirror::store_files_mutex());
  auto path = data_dir / mirror::kStoreFileName;
  sqlite3* db = nullptr;
  std::optional<PollReads> result;
  // A read-only open does not create a missing file, so polling before the store exists just fails
  // this round. A locked database is waited on for up to 2 seconds.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
      sqlite3_busy_timeout(db, 2000) == SQLITE_OK) {
    PollReads reads;
    // The reads reach the result only when all of them succeed, so a half-filled set never gets to
    // the report.
    if (smoke_query_mirror_state(db, reads) && smoke_count_rows(db, "doc_update", reads.rows.doc_update) &&
        smoke_count_rows(db, "doc_snapshot", reads.rows.doc_snapshot) &&
        smoke_count_rows(db, "blob", reads.rows.blob) && smoke_count_rows(db, "meta", reads.rows.meta) &&
        query_web_mark(db, reads))
      result = std::move(reads);
  }
  // SQLite can hand back a handle even when the open fails, so the close is unconditional; on null
  // it does nothing. The files lock is still held here and is released on return.
  sqlite3_close_v2(db);
  return result;
}

}  // namespace

// Only the first match decides: "--smoke" "" "--smoke" "a" gives nothing. The next argument is
// taken as it stands, even if it looks like an option.
std::optional<std::filesystem::path> smoke_report_path(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--smoke") continue;
    if (i + 1 < args.size() && !args[i + 1].empty()) return std::filesystem::path(args[i + 1]);
    return std::nullopt;
  }
  return std::nullopt;
}

// The quiet time counts from construction until a first operation is recorded.
SmokeLog::SmokeLog() : last_(Clock::now()) {}

void SmokeLog::record_op(const std::string& name) {
  std::lock_guard lock(mutex_);
  ops_.insert(name);
  last_ = Clock::now();
}

// One lock covers both values, so the names and the gap belong to the same moment.
SmokeLog::Snapshot SmokeLog::snapshot() const {
  std::lock_guard lock(mutex_);
  return Snapshot{std::vector<std::string>(ops_.begin(), ops_.end()), Clock::now() - last_};
}

// Sixteen bytes become 32 hex digits. The mask keeps each value to two digits, which with the
// terminator fill the three-char buffer.
std::string smoke_run_id() {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 16; ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", unsigned(random() & 0xff));
    id += byte;
  }
  return id;
}

SmokeReport smoke_poll(const SmokeLog& log, const std::filesystem::path& data_dir, SmokeTiming timing,
                       std::optional<std::string> web_mark) {
  // The page stores the id as JSON text.
  std::optional<std::string> expected_mark;
  // Dumping adds the quotes: run id ab12 is compared as "ab12", quotes included.
  if (web_mark) expected_mark = nlohmann::json(*web_mark).dump();
  const auto start = Clock::now();
  SmokeReport report;
  for (;;) {
    std::this_thread::sleep_for(timing.interval);
    auto reads = poll_once(data_dir);
    // Taken after the store reads, so an operation recorded while they ran counts against the
    // quiet time.
    auto snap = log.snapshot();
    bool passed = reads && reads->store_id && snap.since_last >= timing.quiet &&
                  (!expected_mark || reads->web_mark == expected_mark);
    // Checked only after a full round, so the run can last somewhat longer than the limit. A round
    // that passes at the limit still counts as passed.
    bool give_up = Clock::now() - start >= timing.give_up;
    if (passed || give_up) {
      report.ok = passed;
      report.ops = std::move(snap.ops);
      // Only the final round's reads are reported; if that round failed, the id and seq stay null
      // and the counts zero, whatever earlier rounds saw.
      if (reads) {
        report.store_id = reads->store_id;
        report.seq = reads->seq;
        report.rows = reads->rows;
      }
      report.elapsed_ms = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
      if (!passed) report.error = "timed out after 90 s";
      return report;
    }
  }
}

SmokeReport smoke_failed_report(std::string error) {
  SmokeReport report;
  report.error = std::move(error);
  return report;
}

// The ordered JSON type keeps the keys in the order they are set here; absent values are written
// as null rather than left out.
std::string smoke_report_json(const SmokeReport& r) {
  nlohmann::ordered_json j;
  j["ok"] = r.ok;
  j["ops"] = nlohmann::ordered_json::array();
  for (const auto& op : r.ops) j["ops"].push_back(op);
  j["storeId"] = r.store_id ? nlohmann::ordered_json(*r.store_id) : nlohmann::ordered_json(nullptr);
  j["seq"] = r.seq ? nlohmann::ordered_json(*r.seq) : nlohmann::ordered_json(nullptr);
  nlohmann::ordered_json rows;
  rows["doc_update"] = r.rows.doc_update;
  rows["doc_snapshot"] = r.rows.doc_snapshot;
  rows["blob"] = r.rows.blob;
  rows["meta"] = r.rows.meta;
  j["rows"] = rows;
  j["elapsedMs"] = r.elapsed_ms;
  j["error"] = r.error ? nlohmann::ordered_json(*r.error) : nlohmann::ordered_json(nullptr);
  // dump throws on text that is not valid UTF-8. The store id was checked when read, but operation
  // names and the error text are not checked here.
  try {
    return j.dump(2);
  } catch (const nlohmann::json::exception&) {
    return "{}";
  }
}

int smoke_write_report(const std::filesystem::path& path, const SmokeReport& report) {
  std::string text = smoke_report_json(report);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state
  // tested next.
  out.close();
  if (!out) return 1;
  return report.ok ? 0 : 1;
}

void start_smoke_thread(std::filesystem::path data_dir, std::filesystem::path report_path,
                        std::shared_ptr<SmokeLog> log, std::optional<std::string> web_mark, SmokeTiming timing) {
  // The closure owns its paths and shares the log, because the detached thread outlives this call.
  std::thread([data_dir = std::move(data_dir), report_path = std::move(report_path), log = std::move(log),
               web_mark = std::move(web_mark), timing] {
    auto report = smoke_poll(*log, data_dir, timing, web_mark);
    int code = smoke_write_report(report_path, report);
    // _exit skips the usual flushing of C streams and the exit handlers, so pending output is
    // flushed first.
    std::fflush(nullptr);
    ::_exit(code);
  }).detach();
}

}  // namespace norvane
