/*
 * Opens the mirror's SQLite files, brings their schema up to date and decides what SQL may run on
 * them. Opening wraps the handle in a Connection, installs the limits and callbacks, reads the
 * schema version and then applies the newer migrations, each in its own transaction. The
 * authorizer and the progress callback share one Guard with the Connection: callers set the mode
 * and deadline there, the callbacks record why they stopped something, and statement_error turns
 * those flags into an answer. The remaining functions split SQL scripts, checkpoint the WAL, and
 * sync or remove files.
 */
#include "mirror/store.h"

#include "mirror/read_cancel.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "mirror/check.h"
#include "mirror/read_cancel.h"
#include "text/utf8.h"

namespace norvane::mirror {

namespace fs = std::filesystem;

// Takes ownership of the handle but installs nothing on it; secure() must follow before the
// authorizer and limits apply.
Connection::Connection(sqlite3* db) : db_(db) {}

// SQLite holds the raw Guard pointer given to it in secure(). Moving the unique_ptr keeps that
// address valid, and the source gets a new Guard because its accessors dereference it without a
// check.
Connection::Connection(Connection&& other) noexcept
    : db_(other.db_), cache_(std::move(other.cache_)), guard_(std::move(other.guard_)) {
  other.db_ = nullptr;
  other.cache_.clear();
  other.guard_ = std::make_unique<Guard>();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old handle is closed while its own Guard still exists, since its callbacks point there;
    // only then is the Guard replaced.
    close();
    db_ = other.db_;
    guard_ = std::move(other.guard_);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
    other.db_ = nullptr;
    other.guard_ = std::make_unique<Guard>();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::secure() {
  if (db_) secure_connection(db_, guard_.get());
}

// A pointer that prepare_cached took from the cache is dead after this call.
void Connection::clear_cache() {
  for (auto& [key, st] : cache_) sqlite3_finalize(st);
  cache_.clear();
}

int Connection::prepare_cached(std::string_view sql, sqlite3_stmt** out, bool* single) {
  *out = nullptr;
  // The authorizer gives its verdict while a statement is being prepared, so the mode belongs in
  // the key: the same text under two modes makes two entries.
  auto key = std::make_pair(access(), std::string(sql));
  if (auto it = cache_.find(key); it != cache_.end()) {
    *out = it->second;
    *single = true;
    return SQLITE_OK;
  }
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, out, &tail);
  // A blank text ends here with SQLITE_OK, a null statement and *single untouched, so callers must
  // test *out first.
  if (rc != SQLITE_OK || !*out) return rc;
  // The tail starts after the first statement. "SELECT 1; " leaves one blank and counts as single,
  // while "SELECT 1; SELECT 2" leaves " SELECT 2" and does not.
  std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  *single = rest.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
  if (*single) {
    // A handful of distinct texts is all the client sends; a flood of others must not grow the cache without end.
    if (cache_.size() >= 64) clear_cache();
    // From here the cache owns the statement and the caller may only hand it to done(). A
    // statement that is not single stays out of the cache, and its caller must finalize it.
    cache_.emplace(std::move(key), *out);
  }
  return rc;
}

void Connection::done(sqlite3_stmt* st) {
  // Reset alone keeps the bindings. Clearing them too drops pointers that were bound without a
  // copy and may soon dangle.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
}

void Connection::close() {
  clear_cache();
  if (db_) {
    // Statements are finalized by their owners; close_v2 lets any straggler finish without leaking the handle.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// Keeps the low byte, which is the primary code: an extended 2067 (unique constraint) becomes 19.
// The message is that of the handle's latest failure, so call this before using the connection for
// anything else.
MirrorError sqlite_error(sqlite3* db, int rc) {
  MirrorError e;
  e.code = rc & 0xff;
  e.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return e;
}

MirrorError file_error(const std::error_code& ec) { return mirror_error(ec.message()); }

namespace {

bool equals_any(const char* name, std::initializer_list<std::string_view> names) {
  if (!name) return false;
  std::string_view n(name);
  for (auto x : names) {
    // Lengths are compared first because sqlite3_strnicmp looks only at the first x.size() bytes;
    // without that, "blobs" would match "blob".
    if (n.size() == x.size() && sqlite3_strnicmp(n.data(), x.data(), static_cast<int>(x.size())) == 0) return true;
  }
  return false;
}

bool starts_with_nocase(const char* name, std::string_view prefix) {
  return name && std::strlen(name) >= prefix.size() &&
         sqlite3_strnicmp(name, prefix.data(), static_cast<int>(prefix.size())) == 0;
}

bool mirrored_table(const char* t) { return equals_any(t, {"doc_update", "doc_snapshot", "blob", "meta"}); }

// The local database's own tables, FTS5's shadow tables of search_fts, and migration 4's transient table.
bool local_table(const char* t) {
  return mirrored_table(t) ||
         equals_any(t, {"search_fts", "search_fts_data", "search_fts_idx", "search_fts_content", "search_fts_docsize",
                        "search_fts_config", "search_state", "search_state_new", "page_link", "request_key"});
}

bool local_index(const char* name) {
  return equals_any(name, {"search_state_workspace", "search_state_database", "page_link_target"}) ||
         starts_with_nocase(name, "sqlite_autoindex_");
}

bool schema_table(const char* t) { return equals_any(t, {"sqlite_master", "sqlite_schema", "sqlite_temp_master"}); }

bool dangerous_function(const char* f) { return equals_any(f, {"load_extension", "fts3_tokenizer"}); }

// Pragmas a direct session may use: reads only. The table-describing ones take a name as their argument; none of
// them may be set from outside.
bool readable_pragma(const char* name, const char* argument) {
  if (equals_any(name, {"table_info", "table_xinfo", "index_list", "index_info"})) return true;
  return argument == nullptr && equals_any(name, {"data_version", "user_version", "integrity_check", "quick_check"});
}

// Refused whoever asks, our own code included. Returns -1 when the party's own rules decide.
int authorize_common(int action, const char* function) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      // Other functions get SQLITE_OK here rather than -1, because the rules for batches and
      // direct sessions would refuse SQLITE_FUNCTION in their default branch.
      return dangerous_function(function) ? SQLITE_DENY : SQLITE_OK;
    default:
      return -1;
  }
}

// Every action names its database last; ours is always main (no TEMP objects, nothing attached).
bool main_database(const char* db) { return db == nullptr || equals_any(db, {"main"}); }

int authorize_batch(int action, const char* a1, const char*, const char* db) {
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_READ:
      return mirrored_table(a1) && main_database(db) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

// The schema is the migrations' alone: the store runs them itself at every open, so a session finds it complete
// and never needs to create, drop, alter or rename anything. A dropped or renamed table would leave a store that
// no later open could bring back.
int authorize_direct(int action, const char* a1, const char* a2, const char* db) {
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_READ:
      // FTS5 touches the schema rows itself while it runs; the defensive setting refuses a statement's own writes.
      return (local_table(a1) || schema_table(a1)) && main_database(db) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return SQLITE_OK;
    case SQLITE_PRAGMA:
      return readable_pragma(a1, a2) && main_database(db) ? SQLITE_OK : SQLITE_DENY;
    default:
      return SQLITE_DENY;
  }
}

// The common rules come first and bind the internal mode too. For SQLITE_FUNCTION, SQLite passes
// the function's name as the second argument, hence a2. A mode outside the enum falls through to a
// refusal.
int decide(Access mode, int action, const char* a1, const char* a2, const char* db) {
  int common = authorize_common(action, a2);
  if (common != -1) return common;
  switch (mode) {
    case Access::internal:
      return SQLITE_OK;
    case Access::mirror_batch:
      return authorize_batch(action, a1, a2, db);
    case Access::direct:
      return authorize_direct(action, a1, a2, db);
  }
  return SQLITE_DENY;
}

// The mode is read from the Guard at each call, so changing it needs no new registration with
// SQLite.
int authorizer(void* user, int action, const char* a1, const char* a2, const char* db, const char*) {
  auto* guard = static_cast<Connection::Guard*>(user);
  int verdict = decide(guard->mode, action, a1, a2, db);
  // SQLite reports some refusals as plain errors; the flag lets callers tell a refusal from a mistake.
  if (verdict == SQLITE_DENY) guard->refused = true;
  return verdict;
}

// Checked every thousand virtual machine steps: a statement of the web content past its deadline, or anything once
// the program is ending, is interrupted.
int progress(void* user) {
  auto* guard = static_cast<Connection::Guard*>(user);
  // The stop and cancel flags are tested before the mode, so they also end internal statements;
  // only the deadline spares those. Stopping sets no flag of its own, so statement_error reports
  // it as SQLite's plain interrupt.
  if (guard->stopping && guard->stopping->load(std::memory_order_relaxed)) return 1;
  if (guard->cancel && guard->cancel->load(std::memory_order_relaxed)) {
    guard->cancelled = true;
    return 1;
  }
  if (guard->mode == Access::internal || std::chrono::steady_clock::now() < guard->deadline) return 0;
  guard->timed_out = true;
  return 1;
}

}  // namespace

MirrorError statement_error(const Connection& conn, int rc, std::int32_t index) {
  int primary = rc & 0xff;
  // The refused flag is tested beside the code because a refusal can surface under another error
  // code. The flags describe the current statement only if an AccessScope cleared them before it
  // was prepared.
  if (primary == SQLITE_AUTH || conn.refused()) return mirror_error(std::string(kRefusedStatement), index);
  if (primary == SQLITE_INTERRUPT && conn.cancelled()) return MirrorError{SQLITE_INTERRUPT, std::string(kReadCancelled), -1};
  if (primary == SQLITE_INTERRUPT && conn.timed_out()) {
    // The budget of 10000 ms appears in the message as 10 s.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kStatementBudget).count();
    return MirrorError{SQLITE_INTERRUPT, "statement stopped: it ran longer than " + std::to_string(seconds) + " s", -1};
  }
  return sqlite_error(conn.get(), rc);
}

// The Guard is stored by address in both callbacks and must outlive the handle. The limits follow
// the constants in the header: one string, blob or row may reach 52428864 + 65536 = 52494400
// bytes.
void secure_connection(sqlite3* db, Connection::Guard* guard) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_set_authorizer(db, authorizer, guard);
  sqlite3_progress_handler(db, 1000, progress, guard);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxRowBytes);
  // SQLite's heap limit is the whole process's; the store's connections are its only large users.
  sqlite3_hard_heap_limit64(kSqlHeapLimit);
}

std::optional<MirrorError> exec(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  // Finalizing after a failed step keeps that step's error on the handle, so the message read next
  // is still the right one.
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return sqlite_error(db, rc);
  return std::nullopt;
}

namespace {

// Runs every statement of a text in order, for migration pieces that SQLite may still see as several statements.
std::optional<MirrorError> exec_all(sqlite3* db, std::string_view sql) {
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  while (p < end) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, p, static_cast<int>(end - p), &st, &tail);
    if (rc != SQLITE_OK) return sqlite_error(db, rc);
    p = tail;
    // A stretch of only blanks or comments prepares to a null statement; p has already moved past
    // it, so the loop goes on.
    if (!st) continue;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return sqlite_error(db, rc);
  }
  return std::nullopt;
}

// Works on bytes. The helper returns the length of the space character a view starts with, or 0;
// U+2003, for example, is E2 80 83 and gives 3.
std::string trim_unicode_space(std::string s) {
  // Unicode white space in UTF-8: ASCII blanks, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
  // U+205F, U+3000.
  auto space_at_start = [](std::string_view v) -> std::size_t {
    if (v.empty()) return 0;
    unsigned char c = v[0];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (v.size() >= 2 && c == 0xC2 && (static_cast<unsigned char>(v[1]) == 0x85 || static_cast<unsigned char>(v[1]) == 0xA0)) return 2;
    if (v.size() >= 3) {
      unsigned char c1 = v[1], c2 = v[2];
      if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;
      if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
      if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;
      if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;
    }
    return 0;
  };
  std::size_t start = 0;
  while (std::size_t n = space_at_start(std::string_view(s).substr(start))) start += n;
  s.erase(0, start);
  // From the end: try each length of a trailing space sequence.
  bool trimmed = true;
  while (trimmed && !s.empty()) {
    trimmed = false;
    for (std::size_t len : {1u, 2u, 3u}) {
      // The suffix must be exactly one space character. For "6" followed by U+00A0 (C2 A0), length
      // 1 sees a lone A0 and fails, length 2 matches and leaves "6". In "x 6" the suffix " 6"
      // gives 1, not 2, so nothing is cut.
      if (s.size() >= len && space_at_start(std::string_view(s).substr(s.size() - len)) == len) {
        s.resize(s.size() - len);
        trimmed = true;
        break;
      }
    }
  }
  return s;
}

// Accepts one optional sign and then only digits: "+6" gives 6, while "6.0", "+-5", an empty text
// and a number beyond 64 bits give nullopt. The plus must go because from_chars does not take it.
std::optional<std::int64_t> parse_version(const std::string& text) {
  std::string_view v(text);
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return std::nullopt;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse with the sign so that the most negative value fits.
  std::string digits = (negative ? "-" : "") + std::string(v);
  std::int64_t out = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return out;
}

}  // namespace

// Version 0 means that no migration is recorded: a file without tables, or a meta table whose
// entry is missing, NULL or empty. Tables without meta are an error instead, and so is a text that
// is not a whole number.
Result<std::int64_t> read_schema_version(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'", -1, &st,
                              nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc);
  rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return sqlite_error(db, rc);
  if (rc == SQLITE_DONE) {
    // No meta: a new file, unless tables are there. Then meta was lost, and running the migrations on top would
    // fail on the first table they make; the store is damaged and says so.
    rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    if (rc != SQLITE_OK) return sqlite_error(db, rc);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) return std::int64_t{0};
    if (rc != SQLITE_ROW) return sqlite_error(db, rc);
    return mirror_error(std::string(kDamagedStore));
  }

  rc = sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'schema_version'", -1, &st, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc);
  rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) {
    sqlite3_finalize(st);
    return std::int64_t{0};
  }
  if (rc != SQLITE_ROW) {
    sqlite3_finalize(st);
    return sqlite_error(db, rc);
  }
  if (sqlite3_column_type(st, 0) == SQLITE_NULL) {
    sqlite3_finalize(st);
    return std::int64_t{0};
  }
  // Reading as a blob also covers a version stored as a number, which SQLite turns into its text.
  // The bytes belong to the statement, so they are taken into a string before it is finalized.
  const auto* raw = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 0));
  std::string stored = raw ? text::lenient_utf8({raw, static_cast<std::size_t>(sqlite3_column_bytes(st, 0))}) : "";
  sqlite3_finalize(st);
  if (stored.empty()) return std::int64_t{0};
  auto version = parse_version(trim_unicode_space(stored));
  if (!version) return mirror_error("bad schema_version");
  return *version;
}

// Needs the mirror_state table and its row, which open_mirror_database creates. A NULL store_id
// leaves that field at its default.
Result<StoreState> read_mirror_state(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT store_id, seq FROM mirror_state WHERE id = 1", -1, &st, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc);
  rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) return mirror_error("no mirror_state row");
    return sqlite_error(db, rc);
  }
  StoreState s;
  if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
    const auto* t = sqlite3_column_text(st, 0);
    s.store_id = std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  s.seq = sqlite3_column_int64(st, 1);
  sqlite3_finalize(st);
  return s;
}

// Cuts at semicolons outside quotes, brackets and comments, and leaves the semicolon out of the
// piece. "INSERT INTO t VALUES ('a;b'); -- x;y" gives one piece, the INSERT: the semicolon in the
// quotes does not cut, and the rest is only a comment.
std::vector<std::string> split_sql_script(std::string_view script) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  const std::size_t n = script.size();
  auto keep = [&](std::size_t from, std::size_t to) {
    std::string piece(script.substr(from, to - from));
    // The stripped text serves only the blank test; the piece that is kept still has its comments.
    std::string rest = strip_sql_comments(piece);
    bool blank = true;
    for (unsigned char c : rest) {
      if (!std::isspace(c)) {
        blank = false;
        break;
      }
    }
    if (!blank) pieces.push_back(std::move(piece));
  };
  while (i < n) {
    char c = script[i];
    if (c == '\'' || c == '"' || c == '`') {
      // A doubled quote inside the stretch is part of it: skipping both keeps the stretch open.
      ++i;
      while (i < n) {
        if (script[i] == c) {
          if (i + 1 < n && script[i + 1] == c) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      // Steps past the closing quote, which would otherwise open a new stretch on the next round.
      // An unclosed quote runs to the end of the script.
      if (i < n) ++i;
    } else if (c == '[') {
      while (i < n && script[i] != ']') ++i;
      if (i < n) ++i;
    } else if (c == '-' && i + 1 < n && script[i + 1] == '-') {
      while (i < n && script[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && script[i + 1] == '*') {
      i += 2;
      while (i < n && !(script[i] == '*' && i + 1 < n && script[i + 1] == '/')) ++i;
      i = i < n ? i + 2 : n;
    } else if (c == ';') {
      keep(start, i);
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  // The last statement may lack its semicolon.
  if (start < n) keep(start, n);
  return pieces;
}

std::optional<MirrorError> checkpoint_truncate(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc);
  rc = sqlite3_step(st);
  bool busy = rc == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
  int final_rc = rc == SQLITE_ROW ? SQLITE_OK : rc;
  if (rc == SQLITE_ROW) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) final_rc = rc;
  } else if (rc == SQLITE_DONE) {
    final_rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (final_rc != SQLITE_OK) return sqlite_error(db, final_rc);
  // The text comes from the code, since the handle recorded no error for a checkpoint that was
  // merely blocked.
  if (busy) return MirrorError{SQLITE_BUSY, sqlite3_errstr(SQLITE_BUSY), -1};
  return std::nullopt;
}

fs::path path_with_suffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  // The suffix goes after the whole file name, as SQLite names its side files:
  // "norvane-mirror.sqlite3" with "-wal" becomes "norvane-mirror.sqlite3-wal".
  out.replace_filename(file.filename().string() + std::string(suffix));
  return out;
}

// Best effort: a file that is not there is no error for remove, and other failures are dropped, so
// callers cannot rely on the files being gone.
void remove_copy_files(const fs::path& copy) {
  std::error_code ec;
  fs::remove(copy, ec);
  for (auto suffix : {"-wal", "-shm", "-journal"}) fs::remove(path_with_suffix(copy, suffix), ec);
}

std::optional<MirrorError> sync_path(const fs::path& path, bool directory) {
  // A folder can be opened only for reading; syncing it makes created, renamed or removed entries
  // durable, which syncing the file alone does not promise.
  int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return file_error(std::error_code(errno, std::generic_category()));
  int rc = ::fsync(fd);
  // Saved at once, because close may overwrite errno.
  int saved = errno;
  ::close(fd);
  if (rc != 0) return file_error(std::error_code(saved, std::generic_category()));
  return std::nullopt;
}

std::mutex& store_files_mutex() {
  // Created at the first call and shared by the whole process. It is not recursive, so a thread
  // that holds it must not lock it again.
  static std::mutex m;
  return m;
}

namespace {

// The result is dropped on purpose: SQLite may already have rolled back after a serious error, and
// the first error is the one to report.
void rollback_quietly(sqlite3* db) { exec(db, "ROLLBACK"); }

// The script and its version number commit together, so an interrupted run leaves neither, and the
// next open starts the same migration again.
std::optional<MirrorError> run_migration(sqlite3* db, const Migration& m) {
  if (auto e = exec(db, "BEGIN")) return e;
  auto fail = [&](MirrorError e) {
    rollback_quietly(db);
    return std::optional<MirrorError>(std::move(e));
  };
  for (const auto& piece : split_sql_script(m.sql)) {
    if (auto e = exec_all(db, piece)) return fail(*e);
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta (key, value) VALUES ('schema_version', ?)", -1, &st,
                              nullptr);
  if (rc != SQLITE_OK) return fail(sqlite_error(db, rc));
  std::string version = std::to_string(m.version);
  sqlite3_bind_text(st, 1, version.c_str(), static_cast<int>(version.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return fail(sqlite_error(db, rc));
  // A commit that fails can leave the transaction open, so it goes through the rollback as well.
  if (auto e = exec(db, "COMMIT")) return fail(*e);
  return std::nullopt;
}

}  // namespace

Result<Connection> open_mirror_database(const fs::path& data_dir, const fs::path& file) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return file_error(ec);

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite usually returns a handle even when opening fails. Wrapping it before the check gets it
  // closed, and the error is built before conn is destroyed.
  Connection conn(raw);
  if (rc != SQLITE_OK) return sqlite_error(raw, rc);
  conn.secure();
  sqlite3* db = conn.get();

  // secure_delete: a removed plain copy of an encrypted page must not stay readable in free pages or the WAL, whatever
  // the SQLite build defaults to.
  for (auto pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA journal_size_limit = 4194304",
                      "PRAGMA secure_delete = ON"}) {
    if (auto e = exec(db, pragma)) return *e;
  }
  auto version = read_schema_version(db);
  if (auto e = std::get_if<MirrorError>(&version)) return *e;
  for (const auto& m : migrations()) {
    // With version 4 stored, migrations 1 to 4 are skipped and later ones run. They must be listed
    // in ascending order, because each records its own number and a later open resumes from the
    // last one recorded.
    if (m.version <= std::get<std::int64_t>(version)) continue;
    if (auto e = run_migration(db, m)) return *e;
  }
  for (auto sql : {"CREATE TABLE IF NOT EXISTS mirror_state (id INTEGER PRIMARY KEY CHECK (id = 1), store_id TEXT, seq "
                   "INTEGER NOT NULL)",
                   "INSERT OR IGNORE INTO mirror_state (id, store_id, seq) VALUES (1, NULL, 0)"}) {
    // Both statements run at every open; the second is ignored when row 1 exists, so store_id and
    // seq survive.
    if (auto e = exec(db, sql)) return *e;
  }
  // Moves the connection into the result; the Guard keeps its address, so the callbacks remain
  // valid.
  return conn;
}

#ifdef NORVANE_TEST_HOOKS
namespace {
std::function<void(std::string_view)>& fault_hook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}
}  // namespace
#endif

void fault_point([[maybe_unused]] std::string_view step) {
#ifdef NORVANE_TEST_HOOKS
  // An empty hook is skipped, so setting an empty function turns the fault points off again.
  if (auto& hook = fault_hook()) hook(step);
#endif
}

#ifdef NORVANE_TEST_HOOKS
void set_fault_hook(std::function<void(std::string_view step)> hook) { fault_hook() = std::move(hook); }
#endif

}  // namespace norvane::mirror
