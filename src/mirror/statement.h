// One statement of the web content, from prepare to its last step: the one way mirror batches and direct sessions
// run SQL on the store.
//
// Preparation and every step run under the party's access mode and against the statement budget (AccessScope):
// SQLite may prepare again while stepping. A text that is empty or only comments, or that the authorizer refuses,
// answers kRefusedStatement with the statement's index; a wrong number of values names both counts.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mirror/codec.h"
#include "mirror/store.h"

namespace norvane::mirror {

struct StatementRun {
  Access access = Access::direct;
  std::string_view sql;
  std::int32_t index = 0;
  // The values to bind; null binds none and leaves the parameter count unchecked.
  const std::vector<MirrorValue>* values = nullptr;
  // Per value, the bytes of a staged one (mirror batches only); empty when there are none.
  std::span<const Bytes* const> staged;
  // Refuse a text holding more than one statement (anything but white space after the first); otherwise only the
  // first one runs.
  bool one_statement_only = false;
};

// Called for each row; an error stops the statement and is its answer.
using RowVisitor = std::function<std::optional<MirrorError>(sqlite3_stmt*)>;

std::optional<MirrorError> run_statement(Connection& conn, const StatementRun& run, const RowVisitor& on_row = {});

// Whether a statement text is a DELETE: after one commits, the store is checkpointed so that no deleted row stays
// readable in the store file's old pages or the WAL (a lock deletes the plain copies of encrypted pages).
bool is_delete(const std::string& sql);

}  // namespace norvane::mirror
