// The direct session: the data worker runs its own SQL on the store, request by request.
//
// A transaction may span requests (the worker sends a long transaction's queue as several batches), so the session
// that left one open owns it until it ends. A new `open` means the worker that held it is gone (a reload), so it
// rolls that transaction back and ends the old session. Any failure rolls back an open transaction, matching the
// worker, which forgets its transaction on every failure.
#include <algorithm>

#include "mirror/operations.h"
#include "mirror/sql_values.h"
#include "mirror/statement.h"

namespace norvane::mirror {
namespace {

// Old sessions are kept so that a probe's session and the worker's own both stay valid; a few are plenty.
constexpr std::size_t kMaxSessions = 16;

Bytes error_reply(const MirrorError& e) { return reply_error(e); }

bool in_transaction(sqlite3* db) { return sqlite3_get_autocommit(db) == 0; }

void rollback_open_transaction(MirrorStore& s) {
  if (s.store && in_transaction(s.store.get())) exec(s.store.get(), "ROLLBACK");
  s.sessions.txn_owner.reset();
}

Result<std::string> store_id_for_open(MirrorStore& s) {
  auto state = read_mirror_state(s.store.get());
  if (auto e = std::get_if<MirrorError>(&state)) return *e;
  auto& st = std::get<StoreState>(state);
  if (st.store_id) return *st.store_id;
  // The store's identity is made once, at the first open, and kept in mirror_state for good.
  std::string id = random_hex(16);
  sqlite3_stmt* stmt = nullptr;
  sqlite3* db = s.store.get();
  int rc = sqlite3_prepare_v2(db, "UPDATE mirror_state SET store_id = ? WHERE id = 1", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc);
  sqlite3_bind_text(stmt, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return sqlite_error(db, rc);
  return id;
}

Bytes op_open(MirrorStore& s) {
  auto& ids = s.sessions.ids;
  if (auto owner = s.sessions.txn_owner) {
    // Its later statements must not run in autocommit as if the rolled-back part had been kept.
    rollback_open_transaction(s);
    ids.erase(std::remove(ids.begin(), ids.end(), *owner), ids.end());
  }
  auto id = store_id_for_open(s);
  if (auto e = std::get_if<MirrorError>(&id)) return error_reply(*e);
  std::string session = random_hex(16);
  ids.push_back(session);
  if (ids.size() > kMaxSessions) ids.erase(ids.begin());
  return reply_open(session, std::get<std::string>(id));
}

struct Collected {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  Bytes values;
};

// Runs the one statement of a text; parameters bind to it and its rows are collected when asked. A text holding
// more than one statement (anything but white space after the first) or none is refused, so a request runs exactly
// what it names and costs time linear in its size.
std::optional<MirrorError> run_text(Connection& conn, const DirectStatement& ds, std::int32_t index, Collected* rows) {
  const std::string& sql = ds.statement.sql;
  if (sql.size() > kMaxStatementText) return mirror_error(std::string(kStatementTooLong), index);
  StatementRun run;
  run.access = Access::direct;
  run.sql = sql;
  run.index = index;
  run.values = ds.has_params ? &ds.statement.values : nullptr;
  run.one_statement_only = true;
  if (!rows) return run_statement(conn, run);
  return run_statement(conn, run, [&](sqlite3_stmt* st) -> std::optional<MirrorError> {
    auto n = static_cast<std::uint32_t>(sqlite3_column_count(st));
    if (rows->rows && n != rows->columns) return mirror_error(std::string(kColumnsDiffer), index);
    rows->columns = n;
    for (int c = 0; c < static_cast<int>(n); ++c) put_column(rows->values, st, c);
    ++rows->rows;
    if (rows->values.size() > kMaxRowsReply) return mirror_error(std::string(kResultTooLarge), index);
    return std::nullopt;
  });
}

bool known_session(const MirrorStore& s, const std::string& id) {
  return std::find(s.sessions.ids.begin(), s.sessions.ids.end(), id) != s.sessions.ids.end();
}

Bytes serve_call(MirrorStore& s, std::string_view op, const DirectCall& call) {
  if (!known_session(s, call.session_id)) return reply_error(1, "unknown session", -1);
  // Another live session's transaction: joining it would mix two workers' writes.
  if (s.sessions.txn_owner && *s.sessions.txn_owner != call.session_id)
    return reply_error(SQLITE_BUSY, sqlite3_errstr(SQLITE_BUSY), -1);
  const bool answers_rows = op == "rows" || op == "query";
  Collected rows;
  for (std::size_t i = 0; i < call.statements.size(); ++i) {
    if (is_delete(call.statements[i].statement.sql)) s.sessions.deleted = true;
    if (auto e = run_text(s.store, call.statements[i], static_cast<std::int32_t>(i), answers_rows ? &rows : nullptr)) {
      rollback_open_transaction(s);
      return error_reply(*e);
    }
  }
  if (in_transaction(s.store.get())) {
    s.sessions.txn_owner = call.session_id;
  } else {
    s.sessions.txn_owner.reset();
    // Deleted rows may be the plain copy of an encrypted page. secure_delete overwrote them in the new pages, but
    // the store file and earlier WAL frames still hold the old ones until a checkpoint folds the log in. A busy
    // checkpoint is left to the next delete or the automatic one.
    if (s.sessions.deleted && !checkpoint_truncate(s.store.get())) s.sessions.deleted = false;
  }
  if (!answers_rows) return reply_ok();
  Bytes out = reply_ok();
  put_u32(out, rows.rows ? rows.columns : 0);
  put_u32(out, rows.rows);
  put_bytes(out, rows.values);
  return out;
}

// A `read` is a `rows` under its tag: refused at once when a cancel already covers it, else run with the store's
// progress handler watching the cancel flag.
Bytes op_read(MirrorStore& s, std::span<const std::uint8_t> body) {
  auto tag = decode_cancel(body);
  if (!tag) return reply_error(1, kShortPayload, -1);
  auto decoded = decode_direct_single(body.subspan(4));
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  auto& call = std::get<DirectCall>(decoded);
  if (!s.cancels) return serve_call(s, "rows", call);
  if (!s.cancels->begin(call.session_id, tag->tag)) return reply_error(SQLITE_INTERRUPT, kReadCancelled, -1);
  s.store.watch_cancel(s.cancels->flag());
  Bytes reply = serve_call(s, "rows", call);
  s.store.watch_cancel(nullptr);
  s.cancels->end();
  return reply;
}

}  // namespace

std::optional<Bytes> handle_direct_op(MirrorStore& s, std::string_view op, std::span<const std::uint8_t> body) {
  if (std::find(direct_ops().begin(), direct_ops().end(), op) == direct_ops().end()) return std::nullopt;
  if (op == "cancel") {
    auto tag = decode_cancel(body);
    if (!tag) return reply_error(1, kShortPayload, -1);
    if (s.cancels) s.cancels->cancel(tag->session, tag->tag);
    return reply_ok();
  }
  fault_point(op);
  if (auto e = ensure_store_open(s)) return error_reply(*e);
  if (op == "open") return op_open(s);
  if (op == "read") return op_read(s, body);
  auto decoded = op == "batch" || op == "query" ? decode_direct_batch(body) : decode_direct_single(body);
  if (auto e = std::get_if<MirrorError>(&decoded)) return error_reply(*e);
  return serve_call(s, op, std::get<DirectCall>(decoded));
}

}  // namespace norvane::mirror
