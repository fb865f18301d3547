/*
 * Runs one SQL text from start to finish: the access mode and budget are set, the text is
 * prepared, values are bound, rows go to the visitor, and a prepared statement is released on
 * every way out. Errors are built before that release, because they read the connection's latest
 * message.
 */
#include "mirror/statement.h"

#include <cctype>
#include <string>

#include "mirror/sql_values.h"

namespace norvane::mirror {

std::optional<MirrorError> run_statement(Connection& conn, const StatementRun& run, const RowVisitor& on_row) {
  AccessScope scope(conn, run.access);
  sqlite3_stmt* st = nullptr;
  bool single = false;
  int rc = conn.prepare_cached(run.sql, &st, &single);
  if (rc != SQLITE_OK) return statement_error(conn, rc, run.index);
  if (!st) return mirror_error(std::string(kRefusedStatement), run.index);
  if (!single && run.one_statement_only) {
    sqlite3_finalize(st);
    return mirror_error(std::string(kRefusedStatement), run.index);
  }
  // Cached statements are reset for reuse; anything else is finalized.
  auto release = [&] { single ? Connection::done(st) : (void)sqlite3_finalize(st); };
  auto fail = [&](MirrorError e) {
    release();
    return std::optional<MirrorError>(std::move(e));
  };
  if (run.values) {
    const auto& values = *run.values;
    // SQLite reports the highest parameter number, so a text using ?1 twice wants one value and a
    // text using only ?3 wants three.
    if (int wanted = sqlite3_bind_parameter_count(st); wanted != static_cast<int>(values.size()))
      return fail(mirror_error("statement " + std::to_string(run.index) + " takes " + std::to_string(wanted) +
                               " parameters, got " + std::to_string(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i) {
      const Bytes* staged = i < run.staged.size() ? run.staged[i] : nullptr;
      if ((rc = bind_value(st, static_cast<int>(i + 1), values[i], staged)) != SQLITE_OK)
        return fail(sqlite_error(conn.get(), rc));
    }
  }
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // Unwanted rows are still stepped through, because the statement is complete only at
    // SQLITE_DONE.
    if (!on_row) continue;
    if (auto e = on_row(st)) return fail(std::move(*e));
  }
  std::optional<MirrorError> result;
  if (rc != SQLITE_DONE) result = statement_error(conn, rc, run.index);
  release();
  return result;
}

bool is_delete(const std::string& sql) {
  std::size_t i = sql.find_first_not_of(" \t\r\n");
  if (i == std::string::npos || sql.size() - i < 6) return false;
  std::string word = sql.substr(i, 6);
  // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes.
  for (auto& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word == "DELETE";
}

}  // namespace norvane::mirror
