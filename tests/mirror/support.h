// Helpers shared by the mirror tests: a scratch data folder, batch builders and reply readers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>

#include "mirror/codec.h"
#include "mirror/operations.h"

namespace norvane::mirror {
// So that a failed comparison shows the error, not its bytes.
inline void PrintTo(const MirrorError& e, std::ostream* os) {
  *os << "{" << e.code << ", \"" << e.message << "\", " << e.index << "}";
}
}  // namespace norvane::mirror

namespace norvane::mirror::testing {

inline std::filesystem::path scratch_dir(const std::string& label) {
  // A static in an inline function is one object for the whole program, so test files linked
  // together share the count. Process id and count together keep names apart: process 4242 with
  // label "t" gets norvane-mirror-4242-t-0, then -t-1.
  static std::atomic<int> counter{0};
  auto base = std::filesystem::temp_directory_path() /
              ("norvane-mirror-" + std::to_string(::getpid()) + "-" + label + "-" + std::to_string(counter++));
  // Process ids are reused, so a folder left by an earlier run could carry the same name.
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  return base;
}

// A data folder removed when the test ends.
struct DataDir {
  // Pass a DataDir by reference: a copy would remove the folder when it dies, while the original
  // still uses it.
  std::filesystem::path path;
  explicit DataDir(const std::string& label = "t") : path(scratch_dir(label)) {}
  ~DataDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which would end the program from
    // inside a destructor.
    std::filesystem::remove_all(path, ec);
  }
};

inline const std::string kStoreA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
inline const std::string kStoreB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

inline MirrorStatement meta_put(const std::string& key, const std::string& value) {
  return {"INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", {Text{key}, Text{value}}};
}

// The fixed created_at keeps the encoded bytes the same from run to run.
inline MirrorStatement update_put(const std::string& name, std::int64_t seq, Bytes data) {
  return {"INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)",
          {Text{name}, seq, Blob{std::move(data)}, std::int64_t{1766300000000}}};
}

inline Bytes batch_body(const std::string& store, std::int64_t first, std::int64_t last,
                        std::vector<MirrorStatement> statements) {
  MirrorBatch b{store, first, last, std::move(statements), {}};
  return encode_batch(b);
}

// An operation without a reply is recorded under its name and becomes empty bytes, so the test can
// go on.
inline Bytes call(MirrorStore& store, std::string_view op, const Bytes& body = {}) {
  auto reply = handle_op(store, op, body);
  EXPECT_TRUE(reply.has_value()) << op;
  return reply.value_or(Bytes{});
}

// The error frame of a reply, or nothing for success.
inline std::optional<MirrorError> reply_failure(const Bytes& reply) {
  // Two failures share one result: a reply that cannot be read, and a readable reply that carries
  // an error.
  auto v = read_reply(reply);
  if (auto e = std::get_if<MirrorError>(&v)) return *e;
  return std::get<ReplyView>(v).error;
}

inline std::string failure_text(const Bytes& reply) {
  auto e = reply_failure(reply);
  return e ? e->message : "ok";
}

inline StoreState state_of(MirrorStore& store) {
  auto s = read_store_state_reply(call(store, "mstate"));
  EXPECT_FALSE(failed(s));
  return failed(s) ? StoreState{} : std::get<StoreState>(s);
}

// The argument is pasted into the SQL, so it may bring its own WHERE clause. A query that cannot
// run gives -1, which no real count can be.
inline std::int64_t count_rows(sqlite3* db, const std::string& table) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &st, nullptr);
  std::int64_t n = -1;
  if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

}  // namespace norvane::mirror::testing
