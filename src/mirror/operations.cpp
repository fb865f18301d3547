/*
 * Carries out the storage operations against the store, its staging folder and a second database,
 * the copy. handle_op tries the mirror operations first and passes other names on to the direct
 * ones. For a mirror, mstage writes values to files, mapply runs a numbered batch that may name
 * them, and mcbegin, mcapply and mccommit build a copy and rename it over the store; the last two
 * need the copy that mcbegin opened. The store's sequence number is committed together with the
 * batch's rows, which lets a resent batch be recognised.
 */
#include "mirror/operations.h"

#include "mirror/sql_values.h"
#include "mirror/statement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace norvane::mirror {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 7> kMirrorOps = {"mstate", "mapply", "mstage", "mread",
                                                         "mcbegin", "mcapply", "mccommit"};
// `read` is `rows` that a `cancel` may stop; the endpoint answers `cancel` itself, never behind the queue. `query` is
// a batch that answers rows, so a transaction that ends in a read is one request.
constexpr std::array<std::string_view, 7> kDirectOps = {"open", "run", "rows", "batch", "read", "cancel", "query"};
constexpr std::uint32_t kMaxPageBytes = 8388608;

// Call it straight after the failing call, before another one can change errno.
std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

Bytes error_reply(const MirrorError& e) { return reply_error(e); }
Bytes error_reply(std::string_view text) { return reply_error(1, text, -1); }

// Makes the folder when it is missing and empties it otherwise. Errors are passed over, so a file
// that cannot be removed stays.
void clear_staging(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// The bytes of every staged file but one.
std::int64_t staging_bytes(const fs::path& dir, const fs::path& except) {
  std::int64_t total = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // The caller adds the size the left-out file will have after its write; counting it here would
    // count it twice. A file whose size cannot be read counts as nothing.
    if (it->path() == except || !it->is_regular_file(ignored)) continue;
    auto size = it->file_size(ignored);
    if (!ignored) total += static_cast<std::int64_t>(size);
  }
  return total;
}

// An id becomes part of a path, so one that is not valid is skipped. A file already gone is no
// error, which lets a resent batch clean up again.
void delete_staged(const fs::path& dir, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    if (!valid_stage_id(id)) continue;
    std::error_code ec;
    fs::remove(dir / id, ec);
  }
}

Result<Bytes> read_staged(const fs::path& dir, const std::string& id) {
  if (!valid_stage_id(id)) return mirror_error(std::string(kBadStagedId));
  fault_point("staged:read");
  fs::path file = dir / id;
  std::error_code ec;
  // symlink_status does not follow links, so a link in the staging folder is reported as missing
  // instead of being read through.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return mirror_error("staged value missing: " + id);
  std::ifstream in(file, std::ios::binary);
  if (!in) return file_error(errno_code());
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return file_error(errno_code());
  return data;
}


// The staged values of one batch: each is read once however often the batch names it, and let go after the
// statement that names it last.
class StagedValues {
 public:
  // A later statement overwrites the index of an earlier one: an id named by statements 0 and 3
  // ends up with 3.
  StagedValues(const MirrorBatch& batch, fs::path dir) : dir_(std::move(dir)) {
    for (std::size_t i = 0; i < batch.statements.size(); ++i)
      for (const auto& v : batch.statements[i].values)
        if (auto s = std::get_if<Staged>(&v)) last_use_[s->id] = i;
  }

  // The pointer stays valid while other values are read, because a std::map does not move its
  // entries. It ends when done_with erases the entry.
  Result<const Bytes*> get(const std::string& id) {
    if (auto it = read_.find(id); it != read_.end()) return &it->second;
    auto data = read_staged(dir_, id);
    if (auto e = std::get_if<MirrorError>(&data)) return *e;
    return &read_.emplace(id, std::move(std::get<Bytes>(data))).first->second;
  }

  // Call it after the statement has run, since its parameters point at these bytes. A value last
  // used by statement 3 stays after statement 0 and is erased after 3.
  void done_with(std::size_t index) {
    for (auto it = read_.begin(); it != read_.end();) it = last_use_[it->first] == index ? read_.erase(it) : std::next(it);
  }

 private:
  fs::path dir_;
  std::map<std::string, std::size_t> last_use_;
  std::map<std::string, Bytes> read_;
};

// Runs one statement of a batch under the batch's access rules. An authorizer refusal is the refused statement.
std::optional<MirrorError> run_batch_statement(Connection& conn, const MirrorStatement& ms, std::int32_t index,
                                               StagedValues& staged_values) {
  // Runs parallel to the values, with null where a value is not staged. The bytes stay owned by
  // staged_values.
  std::vector<const Bytes*> staged(ms.values.size(), nullptr);
  for (std::size_t i = 0; i < ms.values.size(); ++i) {
    if (auto s = std::get_if<Staged>(&ms.values[i])) {
      auto data = staged_values.get(s->id);
      if (auto e = std::get_if<MirrorError>(&data)) return *e;
      staged[i] = std::get<const Bytes*>(data);
    }
  }
  StatementRun run;
  run.access = Access::mirror_batch;
  run.sql = ms.sql;
  run.index = index;
  run.values = &ms.values;
  run.staged = staged;
  return run_statement(conn, run);
}

// The SQL must have a placeholder for the id exactly when store_id is given. With an id, the id is
// parameter 1 and seq parameter 2; without one, seq is parameter 1.
std::optional<MirrorError> set_mirror_state(sqlite3* db, const char* sql, const std::string* store_id,
                                            std::int64_t seq) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc);
  int i = 1;
  if (store_id) sqlite3_bind_text(st, i++, store_id->c_str(), static_cast<int>(store_id->size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, i, seq);
  rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return sqlite_error(db, rc);
  return std::nullopt;
}

// Also drops the staged values, so whatever was staged before this call has to be staged again
// before a batch can name it.
Bytes op_mstate(MirrorStore& s) {
  clear_staging(s.staging_dir());
  auto state = read_mirror_state(s.store.get());
  if (auto e = std::get_if<MirrorError>(&state)) return error_reply(*e);
  auto& st = std::get<StoreState>(state);
  return reply_store_state(st.store_id, st.seq);
}

Bytes op_mread(MirrorStore& s, std::span<const std::uint8_t> body) {
  auto decoded = decode_read(body);
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  auto& req = std::get<MreadRequest>(decoded);
  // A table name cannot be bound as a parameter and goes into the SQL text, so it must be one of
  // these.
  static constexpr std::array<std::string_view, 4> readable = {"doc_snapshot", "doc_update", "meta", "blob"};
  if (std::find(readable.begin(), readable.end(), req.table) == readable.end()) return error_reply("table not readable");

  sqlite3* db = s.store.get();
  // The rowid comes first in a row so that the caller can pass the last one it got as after_rowid
  // and go on from there. A reply without rows means nothing follows.
  std::string sql = "SELECT rowid, * FROM " + req.table + " WHERE rowid > ? ORDER BY rowid";
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return error_reply(sqlite_error(db, rc));
  sqlite3_bind_int64(st, 1, req.after_rowid);
  // The limit is tested before a row is read, and rows are sent whole. With a limit of 100 and
  // rows of 60 bytes, two rows go out, 120 bytes in all. A limit of 0 becomes 1, so one row is
  // still read and the caller gets ahead.
  const std::size_t limit = req.max_bytes == 0 ? 1 : std::min(req.max_bytes, kMaxPageBytes);

  Bytes values;
  std::uint32_t rows = 0;
  int columns = 0;
  while (values.size() < limit) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      auto e = sqlite_error(db, rc);
      sqlite3_finalize(st);
      return error_reply(e);
    }
    columns = sqlite3_column_count(st);
    for (int c = 0; c < columns; ++c) put_column(values, st, c);
    ++rows;
  }
  sqlite3_finalize(st);
  Bytes out = reply_ok();
  put_u32(out, rows ? static_cast<std::uint32_t>(columns) : 0);
  put_u32(out, rows);
  put_bytes(out, values);
  return out;
}

Bytes op_mstage(MirrorStore& s, std::span<const std::uint8_t> body) {
  auto decoded = decode_stage(body);
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  auto& req = std::get<MstageRequest>(decoded);
  // The room left is found by subtraction, after the offset has been tested, because offset plus
  // length could overflow.
  if (req.offset > kMaxStagedBytes || static_cast<std::int64_t>(req.chunk.size()) > kMaxStagedBytes - req.offset)
    return error_reply(kBadOffset);

  std::error_code ec;
  fs::create_directories(s.staging_dir(), ec);
  fs::path file = s.staging_dir() / req.stage_id;
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, so no file outside the folder
  // is written through one.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return error_reply(file_error(errno_code()));
  // The argument is evaluated before the body runs, so the close cannot overwrite the errno being
  // reported.
  auto fail = [&](std::error_code code) {
    ::close(fd);
    return error_reply(file_error(code));
  };
  // Offset 0 starts the value anew, so a longer earlier attempt leaves no tail behind.
  if (req.offset == 0 && ::ftruncate(fd, 0) != 0) return fail(errno_code());
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(errno_code());
  // Chunks arrive in order from our client; an offset past the end would only make a sparse file.
  if (req.offset > info.st_size) {
    ::close(fd);
    return error_reply(kBadOffset);
  }
  // A chunk sent again inside the file does not count twice: with 100 bytes there, 20 bytes at
  // offset 50 leave 100, while 20 at offset 100 make 120.
  std::int64_t grown = std::max<std::int64_t>(info.st_size, req.offset + static_cast<std::int64_t>(req.chunk.size()));
  if (staging_bytes(s.staging_dir(), file) + grown > kMaxStagingBytes) {
    ::close(fd);
    return error_reply(kStagingFull);
  }
  std::size_t written = 0;
  // pwrite may take fewer bytes than asked or be interrupted by a signal. After a failure midway
  // the same chunk can be sent again, as it overwrites its own range.
  while (written < req.chunk.size()) {
    ssize_t n = ::pwrite(fd, req.chunk.data() + written, req.chunk.size() - written,
                         static_cast<off_t>(req.offset + static_cast<std::int64_t>(written)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_code());
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) return error_reply(file_error(errno_code()));
  return reply_ok();
}

Bytes op_mapply(MirrorStore& s, std::span<const std::uint8_t> body) {
  auto decoded = decode_batch(body);
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  auto& batch = std::get<MirrorBatch>(decoded);
  auto state = read_mirror_state(s.store.get());
  if (auto e = std::get_if<MirrorError>(&state)) return error_reply(*e);
  auto& [stored_id, seq] = std::get<StoreState>(state);
  // A store without an id must still be at sequence 0; it takes on the batch's id when the batch
  // is applied.
  if ((!stored_id && seq != 0) || (stored_id && *stored_id != batch.store_id)) return error_reply("foreign store");
  // Already applied, for instance when the reply was lost, so it is acknowledged without running.
  // With seq at 7, batch 5 to 7 ends here and 8 to 10 is applied, while 9 to 10 and 6 to 9 are
  // both refused as a gap.
  if (batch.last_seq <= seq) {
    delete_staged(s.staging_dir(), batch.staged_ids);
    return reply_ok();
  }
  if (batch.first_seq != seq + 1)
    return error_reply("gap: expected " + std::to_string(seq + 1) + " got " + std::to_string(batch.first_seq));
  if (auto e = apply_batch(s.store, batch, batch.last_seq, s.staging_dir())) return error_reply(*e);
  // A busy checkpoint is left to the next delete or the automatic one.
  if (std::any_of(batch.statements.begin(), batch.statements.end(), [](const auto& st) { return is_delete(st.sql); }))
    (void)checkpoint_truncate(s.store.get());
  return reply_ok();
}

Bytes op_mcbegin(MirrorStore& s, std::span<const std::uint8_t> body) {
  auto decoded = decode_copy_begin(body);
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  auto& store_id = std::get<std::string>(decoded);
  // Begins from nothing, whatever an earlier attempt left. The store itself is not touched and
  // stays in use until mccommit.
  s.copy.close();
  remove_copy_files(s.copy_path());
  std::error_code ec;
  // A file that survived the removal would be opened with its old rows still in it.
  if (fs::exists(fs::symlink_status(s.copy_path(), ec))) return error_reply("could not remove the old copy");
  clear_staging(s.staging_dir());
  auto opened = open_mirror_database(s.data_dir, s.copy_path());
  if (auto e = std::get_if<MirrorError>(&opened)) return error_reply(*e);
  s.copy = std::move(std::get<Connection>(opened));
  s.copy.watch(s.stopping);
  // The id goes in now so that mcapply and mccommit can tell whether they belong to this copy.
  if (auto e = set_mirror_state(s.copy.get(), "UPDATE mirror_state SET store_id = ?, seq = ? WHERE id = 1",
                                &store_id, 0)) {
    s.copy.close();
    remove_copy_files(s.copy_path());
    return error_reply(*e);
  }
  return reply_ok();
}

Bytes op_mcapply(MirrorStore& s, std::span<const std::uint8_t> body) {
  if (!s.copy) return error_reply("no copy open");
  auto decoded = decode_batch(body);
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  auto& batch = std::get<MirrorBatch>(decoded);
  auto state = read_mirror_state(s.copy.get());
  if (auto e = std::get_if<MirrorError>(&state)) return error_reply(*e);
  auto& copy_id = std::get<StoreState>(state).store_id;
  if (!copy_id || *copy_id != batch.store_id) return error_reply("foreign store");
  // Copy batches are not checked for order or repeats. The sequence stays 0 until mccommit writes
  // the number that mapply goes on from.
  if (auto e = apply_batch(s.copy, batch, 0, s.staging_dir())) return error_reply(*e);
  return reply_ok();
}

// The copy replaces the store. Ordered so that a kill at any point leaves wholly the old or wholly the new store:
// both files are checkpointed into their main files before anything is removed, the copy is fsynced before the
// rename and the folder after it, and no smoke reader holds the store open meanwhile.
Bytes op_mccommit(MirrorStore& s, std::span<const std::uint8_t> body) {
  auto decoded = decode_copy_commit(body);
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  auto& req = std::get<McommitRequest>(decoded);
  if (!s.copy) return error_reply("no copy open");
  auto state = read_mirror_state(s.copy.get());
  if (auto e = std::get_if<MirrorError>(&state)) return error_reply(*e);
  auto& copy_id = std::get<StoreState>(state).store_id;
  if (!copy_id || *copy_id != req.store_id) return error_reply("foreign store");
  const std::string new_id = *copy_id;

  // Written before the checkpoint so that the number reaches the copy's main file, the one file
  // that is renamed.
  if (auto e = set_mirror_state(s.copy.get(), "UPDATE mirror_state SET seq = ? WHERE id = 1", nullptr, req.seq))
    return error_reply(*e);
  if (auto e = checkpoint_truncate(s.copy.get())) return error_reply(*e);
  fault_point("mccommit:copy-checkpointed");
  // From here no smoke poll reads the store, so its checkpoint is not held up by our own reader.
  std::lock_guard files(store_files_mutex());
  // A store checkpoint that cannot finish would leave committed batches only in the WAL that the swap deletes.
  if (auto e = checkpoint_truncate(s.store.get())) return error_reply(*e);
  fault_point("mccommit:store-checkpointed");

  // From here a failure leaves no copy open, and the client has to start again with mcbegin.
  s.copy.close();
  if (auto e = sync_path(s.copy_path(), false)) {
    // The copy can no longer be trusted to be on disk; keep the store and drop the copy.
    remove_copy_files(s.copy_path());
    return error_reply(*e);
  }
  fault_point("mccommit:copy-closed");
  // An open connection would go on using the old file after the rename.
  s.store.close();
  fault_point("mccommit:store-closed");
  std::error_code ec;
  // A log left under the store's name would lie beside the new file and belong to the old one. The
  // checkpoints above have already moved the contents of both logs into their main files.
  for (const auto& file : {s.store_path(), s.copy_path()}) {
    fs::remove(path_with_suffix(file, "-wal"), ec);
    fs::remove(path_with_suffix(file, "-shm"), ec);
  }
  fault_point("mccommit:companions-removed");
  std::error_code rename_error;
  fs::rename(s.copy_path(), s.store_path(), rename_error);
  fault_point("mccommit:renamed");
  // A rename lasts through a power cut only once the folder is synced too.
  if (!rename_error) sync_path(s.data_dir, true);
  fault_point("mccommit:folder-synced");

  // Reopened whether or not the rename worked: after a failure this is the old store again, which
  // keeps serving while the client gets the error.
  if (auto e = ensure_store_open(s)) return error_reply(*e);
  if (rename_error) return error_reply("could not swap in the copy");
  return reply_store_state(new_id, req.seq);
}

}  // namespace

// Does nothing when the store is open. A failed open leaves it closed, so the next request tries
// again. The stop flag is attached here because a new connection does not have it yet.
std::optional<MirrorError> ensure_store_open(MirrorStore& s) {
  if (s.store) return std::nullopt;
  auto opened = open_mirror_database(s.data_dir, s.store_path());
  if (auto e = std::get_if<MirrorError>(&opened)) return *e;
  s.store = std::move(std::get<Connection>(opened));
  s.store.watch(s.stopping);
  return std::nullopt;
}

MirrorStore::MirrorStore(fs::path dir) : data_dir(std::move(dir)) {}

MirrorStore::~MirrorStore() { close_store(*this); }

void close_store(MirrorStore& s) {
  s.store.close();
  s.copy.close();
}

std::span<const std::string_view> mirror_ops() { return kMirrorOps; }
std::span<const std::string_view> direct_ops() { return kDirectOps; }

// Runs the statements and the update of mirror_state in one transaction, so a kill leaves both or
// neither. If they could part, mapply might run a batch twice or skip one.
std::optional<MirrorError> apply_batch(Connection& conn, const MirrorBatch& batch, std::int64_t new_seq,
                                       const fs::path& staging_dir) {
  sqlite3* db = conn.get();
  // IMMEDIATE takes the write lock at the start, so a busy database is met before a statement has
  // run.
  if (auto e = exec(db, "BEGIN IMMEDIATE")) return e;
  // Holds its own copy of the error while the rollback runs. The staged files are kept, so the
  // batch can be sent again.
  auto fail = [&](MirrorError e) {
    exec(db, "ROLLBACK");
    return std::optional<MirrorError>(std::move(e));
  };
  StagedValues staged(batch, staging_dir);
  for (std::size_t i = 0; i < batch.statements.size(); ++i) {
    if (auto e = run_batch_statement(conn, batch.statements[i], static_cast<std::int32_t>(i), staged))
      return fail(*e);
    staged.done_with(i);
    fault_point("apply:statement");
  }
  if (auto e = set_mirror_state(db, "UPDATE mirror_state SET store_id = ?, seq = ? WHERE id = 1", &batch.store_id,
                                new_seq))
    return fail(*e);
  if (auto e = exec(db, "COMMIT")) return fail(*e);
  fault_point("apply:committed");
  // Deleted after the commit, since a batch that was rolled back still needs them. A kill in
  // between leaves files that mapply removes when the batch is resent.
  delete_staged(staging_dir, batch.staged_ids);
  return std::nullopt;
}

// An empty result means the name is not a mirror operation, and handle_op then tries the direct
// ones.
std::optional<Bytes> handle_mirror_op(MirrorStore& s, std::string_view op, std::span<const std::uint8_t> body) {
  if (std::find(kMirrorOps.begin(), kMirrorOps.end(), op) == kMirrorOps.end()) return std::nullopt;
  fault_point(op);
  if (auto e = ensure_store_open(s)) return error_reply(*e);
  if (!s.store) return error_reply("no connection");
  if (op == "mstate") return op_mstate(s);
  if (op == "mread") return op_mread(s, body);
  if (op == "mstage") return op_mstage(s, body);
  if (op == "mapply") return op_mapply(s, body);
  if (op == "mcbegin") return op_mcbegin(s, body);
  if (op == "mcapply") return op_mcapply(s, body);
  // The name was found in the list above, so mccommit is what remains.
  return op_mccommit(s, body);
}

std::optional<Bytes> handle_op(MirrorStore& s, std::string_view op, std::span<const std::uint8_t> body) {
  if (auto reply = handle_mirror_op(s, op, body)) return reply;
  return handle_direct_op(s, op, body);
}

// Gives two digits per byte, so 16 bytes make 32 characters; byte 0xa7 becomes "a7". Throws when
// the OS fails, rather than return digits that are not random.
std::string random_hex(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::size_t got = 0;
  while (got < n) {
    // getrandom may return fewer bytes than asked or be interrupted, so the loop goes on from
    // where it got to.
    ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the OS has no random numbers");
    }
    got += static_cast<std::size_t>(r);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace norvane::mirror
