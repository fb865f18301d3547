// Moving values between the codec and SQLite statements, shared by mirror batches and direct sessions.
#pragma once

#include <sqlite3.h>

#include "mirror/codec.h"

namespace norvane::mirror {

// Binds one value at a 1-based index. A staged value binds the bytes in `staged`; without them it is a mismatch
// (only mirror batches carry staged values).
int bind_value(sqlite3_stmt* st, int index, const MirrorValue& value, const Bytes* staged = nullptr);

// Appends column `c` of the current row as a tagged value (null, integer, float, text, bytes).
void put_column(Bytes& out, sqlite3_stmt* st, int c);

}  // namespace norvane::mirror
