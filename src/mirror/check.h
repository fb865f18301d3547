// The statement check: which SQL texts from the web content may run on the mirror store at all.
#pragma once

#include <string>
#include <string_view>

namespace norvane::mirror {

// Yes only for an insert, update or delete on doc_update, doc_snapshot, blob or meta, with no ";" anywhere and none
// of the words attach, detach, vacuum, pragma, load_extension, mirror_state or sqlite_... The connection's authorizer
// (store.h) refuses what a text can still reach past this (functions, table-valued pragmas).
bool statement_allowed(std::string_view sql);

// Removes every line comment ("--" to the end of the line) and block comment; used by the migration splitter.
std::string strip_sql_comments(std::string_view sql);

}  // namespace norvane::mirror
