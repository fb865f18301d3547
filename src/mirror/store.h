// The mirror store's files, connections and schema.
//
// Files in the application data folder:
//   norvane-mirror.sqlite3       the store (WAL mode, so -wal and -shm lie beside it while it is open)
//   norvane-mirror.copy.sqlite3  a full copy being built; it replaces the store when committed
//   mirror-staging/              one file per staged value, named by its stage id
// Every file holds the local database's schema after migration 6 (the web side's own six scripts, embedded at build
// time) plus `mirror_state` (id 1, store_id TEXT or NULL, seq INTEGER): which local store the file mirrors and the
// sequence number of its last batch.
//
// Every connection gets SQLite's defensive settings and an authorizer whose rules depend on who is running SQL on
// it: our own code, a mirror batch, or a direct session.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "mirror/codec.h"

namespace norvane::mirror {

inline constexpr std::string_view kStoreFileName = "norvane-mirror.sqlite3";
inline constexpr std::string_view kCopyFileName = "norvane-mirror.copy.sqlite3";
inline constexpr std::string_view kStagingDirName = "mirror-staging";

// Largest value the store holds: the sealed blob limit of the local store.
inline constexpr std::int64_t kMaxValueBytes = 52428864;
// SQLite's length limit: one such value plus the other columns of its row (names, mime, numbers).
inline constexpr int kMaxRowBytes = static_cast<int>(kMaxValueBytes) + 65536;
// What SQLite may allocate in this process at most. The SQL thread is its only large user; a statement that would
// take more fails with "out of memory" instead of taking the host's memory.
inline constexpr std::int64_t kSqlHeapLimit = 512ll << 20;
// The open of a file whose tables are there but whose meta table is gone.
inline constexpr std::string_view kDamagedStore = "damaged store: its tables are there but meta is gone";
// How long one statement from the web content may run before it is stopped.
inline constexpr std::chrono::milliseconds kStatementBudget{10000};

// Who is running SQL on a connection right now; the authorizer refuses what that party has no business doing.
enum class Access {
  internal,      // our own statements: migrations, mirror_state, transactions, checkpoints
  mirror_batch,  // statements of a MirrorBatch: insert, update, delete on the four mirrored tables
  direct,        // a direct session: what the local database's own code needs on its own tables
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db);
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  void close();
  // The defensive settings and the authorizer; called once on every connection this module opens.
  void secure();

  Access access() const { return guard_->mode; }
  void set_access(Access a) { guard_->mode = a; }
  // Whether the authorizer refused anything since the flag was last cleared.
  bool refused() const { return guard_->refused; }
  void clear_refused() { guard_->refused = false; }
  void start_budget() {
    guard_->deadline = std::chrono::steady_clock::now() + kStatementBudget;
    guard_->timed_out = false;
    guard_->cancelled = false;
  }

  // Whether the last statement was stopped because it ran past its budget.
  bool timed_out() const { return guard_->timed_out; }
  // Stops whatever runs on this connection from now on, from any thread (the program is ending).
  void watch(const std::atomic<bool>* stopping) { guard_->stopping = stopping; }
  // Stops the statement running while the flag is set (a cancellable read); null for none.
  void watch_cancel(const std::atomic<bool>* cancel) { guard_->cancel = cancel; }
  // Whether the last statement was stopped by that flag.
  bool cancelled() const { return guard_->cancelled; }

  struct Guard {
    Access mode = Access::internal;
    bool refused = false;
    // Statements of the web content run against this deadline; our own statements are not bounded.
    std::chrono::steady_clock::time_point deadline{};
    bool timed_out = false;
    const std::atomic<bool>* stopping = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
  };

  // A prepared statement for a text that holds exactly one statement, kept for reuse under the current access mode
  // (a statement prepared under one mode is never handed out under another). Returns SQLite's result code; *out
  // is null for a text that is only white space or comments. Give it back with `done`.
  int prepare_cached(std::string_view sql, sqlite3_stmt** out, bool* single);
  static void done(sqlite3_stmt* st);

 private:
  void clear_cache();
  sqlite3* db_ = nullptr;
  std::map<std::pair<Access, std::string>, sqlite3_stmt*> cache_;
  // The authorizer reads the mode through this pointer, so it must not move when the Connection does.
  std::unique_ptr<Guard> guard_ = std::make_unique<Guard>();
};

// Sets the access mode for one scope and puts the previous one back.
class AccessScope {
 public:
  // Starts the statement budget too: the scope covers one statement of the web content, prepare to last step.
  AccessScope(Connection& c, Access a) : c_(c), prev_(c.access()) {
    c.set_access(a);
    c.clear_refused();
    c.start_budget();
  }
  ~AccessScope() { c_.set_access(prev_); }
  AccessScope(const AccessScope&) = delete;
  AccessScope& operator=(const AccessScope&) = delete;

 private:
  Connection& c_;
  Access prev_;
};

template <class T>
using Result = std::variant<T, MirrorError>;
struct Done {};

MirrorError sqlite_error(sqlite3* db, int rc);
// The answer to a statement of the web content that failed with rc: a refusal, a statement stopped after its
// budget, or SQLite's own error.
MirrorError statement_error(const Connection& conn, int rc, std::int32_t index);
MirrorError file_error(const std::error_code& ec);

void secure_connection(sqlite3* db, Connection::Guard* guard);

Result<Connection> open_mirror_database(const std::filesystem::path& data_dir, const std::filesystem::path& file);
Result<std::int64_t> read_schema_version(sqlite3* db);
Result<StoreState> read_mirror_state(sqlite3* db);
std::vector<std::string> split_sql_script(std::string_view script);
// A checkpoint that could not finish (busy) is a failure: the WAL still holds committed pages.
std::optional<MirrorError> checkpoint_truncate(sqlite3* db);
std::filesystem::path path_with_suffix(const std::filesystem::path& file, std::string_view suffix);
void remove_copy_files(const std::filesystem::path& copy);
// Runs one statement without parameters to its end.
std::optional<MirrorError> exec(sqlite3* db, std::string_view sql);

struct Migration {
  int version;
  std::string_view sql;
};
std::span<const Migration> migrations();

// Held by a swap of the store files and by the smoke reader's polls, so that no reader has the store open while
// its files are replaced (a reader could otherwise recreate an old -wal beside the new file).
std::mutex& store_files_mutex();

// fsync of a file or folder; errors returned as file errors.
std::optional<MirrorError> sync_path(const std::filesystem::path& path, bool directory);

// Fault points for the kill-at-each-step tests; they do nothing outside test builds.
void fault_point(std::string_view step);
#ifdef NORVANE_TEST_HOOKS
void set_fault_hook(std::function<void(std::string_view step)> hook);
#endif

}  // namespace norvane::mirror
