/*
 * Carries values across the SQLite C interface in both directions. A decoded value is bound to a
 * statement parameter according to its variant type, and a result column is appended to a byte
 * buffer behind a one-byte tag.
 */
#include "mirror/sql_values.h"

#include <span>
#include <type_traits>

namespace norvane::mirror {

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the value and the staged
// bytes must stay alive and unchanged until the bindings are cleared or the statement is
// finalized.
int bind_value(sqlite3_stmt* st, int index, const MirrorValue& value, const Bytes* staged) {
  return std::visit(
      [&](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Null>) return sqlite3_bind_null(st, index);
        else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(st, index, x);
        else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(st, index, x);
        else if constexpr (std::is_same_v<T, Text>)
          return sqlite3_bind_text64(st, index, x.value.data(), x.value.size(), SQLITE_STATIC, SQLITE_UTF8);
        else if constexpr (std::is_same_v<T, Blob>)
          return x.value.empty() ? sqlite3_bind_zeroblob(st, index, 0)  // a null pointer would bind NULL
                                 : sqlite3_bind_blob64(st, index, x.value.data(), x.value.size(), SQLITE_STATIC);
        else
          return staged ? sqlite3_bind_blob64(st, index, staged->data(), staged->size(), SQLITE_STATIC) : SQLITE_MISMATCH;
      },
      value);
}

void put_column(Bytes& out, sqlite3_stmt* st, int c) {
  // The type is asked first, since a getter that converts the value would leave it undefined.
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL:
      put_u8(out, 0);
      break;
    case SQLITE_INTEGER:
      put_u8(out, 1);
      put_i64(out, sqlite3_column_int64(st, c));
      break;
    case SQLITE_FLOAT:
      put_u8(out, 2);
      put_f64(out, sqlite3_column_double(st, c));
      break;
    case SQLITE_TEXT:
      put_u8(out, 3);
      put_text(out, std::span(sqlite3_column_text(st, c), static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
      break;
    default: {
      put_u8(out, 4);
      const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
      std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
      // SQLite returns a null pointer for a zero-length blob; that becomes tag 4 with an empty
      // span.
      put_text(out, b ? std::span(b, n) : std::span<const std::uint8_t>());
    }
  }
}

}  // namespace norvane::mirror
