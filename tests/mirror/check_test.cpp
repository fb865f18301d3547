// The statement check, and what the connection's authorizer refuses beyond it.
#include <gtest/gtest.h>

#include "mirror/check.h"
#include "support.h"

namespace norvane::mirror {
namespace {

using namespace testing;

struct CheckCase {
  const char* sql;
  bool allowed;
};

const std::string kUpdate = "INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)";
const std::string kBlob = "INSERT OR IGNORE INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)";
const std::string kMeta = "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)";
// The parameter ?1 is bound once and used twice. It matches names that begin with it, without the
// wildcards a LIKE would bring: for "ws:w:" the first five characters are compared, so
// "ws:w:page:p" is deleted.
const std::string kSnapDelete = "DELETE FROM doc_snapshot WHERE substr(name, 1, length(?1)) = ?1";
const std::string kBlobDelete = "DELETE FROM blob WHERE hash = ?";

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(StatementCheck, AdmitsTheClientsWritesInEveryHarmlessSpelling) {
  // Each text must pass as written, in lower case and behind leading blanks, so the check may
  // neither depend on case nor expect the verb at the first byte.
  for (const auto& sql : {kUpdate, kBlob, kMeta, kSnapDelete, kBlobDelete}) {
    EXPECT_TRUE(statement_allowed(sql)) << sql;
    EXPECT_TRUE(statement_allowed(lower(sql))) << sql;
    EXPECT_TRUE(statement_allowed("   \t\n" + sql)) << sql;
  }
  // Tabs, line feeds and CR LF may part the words, and the bracket may touch the table name. The
  // last row ends in a comment whose word only begins like the forbidden mirror_state.
  const CheckCase cases[] = {
      {"INSERT\tINTO meta (key, value) VALUES (?, ?)", true},
      {"INSERT\nOR\nREPLACE\r\nINTO meta (key, value) VALUES (?, ?)", true},
      {"DELETE\tFROM\tblob WHERE hash = ?", true},
      {"INSERT INTO meta(key, value) VALUES (?, ?)", true},
      {"UPDATE doc_snapshot SET seq = ? WHERE name = ?", true},
      {"insert\vinto meta (key, value) values (?, ?)", true},  // vertical tab is white space to the check
      {"UPDATE meta SET value = ? WHERE key = ?", true},
      {"INSERT INTO meta (key, value) VALUES (?, ?) -- mirror_statex", true},
  };
  for (const auto& c : cases) EXPECT_EQ(statement_allowed(c.sql), c.allowed) << c.sql;
}

TEST(StatementCheck, RefusesEverythingElse) {
  const char* refused[] = {
      // step 1: verb and table
      "DELETE FROM page_link WHERE workspace_id = ?",
      "INSERT INTO search_fts (title) VALUES (?)",
      "REPLACE INTO meta (key, value) VALUES (?, ?)",
      "INSERT OR ABORT INTO meta (key, value) VALUES (?, ?)",
      "WITH x AS (SELECT 1) INSERT INTO meta SELECT * FROM x",
      "SELECT * FROM meta",
      "INSERT INTO metadata (key) VALUES (?)",
      "INSERT INTO doc_update_x (name) VALUES (?)",
      "/* c */ INSERT INTO meta (key, value) VALUES (?, ?)",
      "-- c\nINSERT INTO meta (key, value) VALUES (?, ?)",
      "",
      "INSERTINTO meta VALUES (?, ?)",
      "INSERT INTO\"meta\" (key, value) VALUES (?, ?)",
      // step 2: any ";"
      "INSERT INTO meta (key, value) VALUES (?, ?);",
      "INSERT INTO meta (key, value) VALUES ('a;b', ?)",
      "DELETE FROM blob WHERE hash = ?; DROP TABLE meta",
      // step 3: forbidden words, wherever they stand
      "INSERT INTO meta (key, value) VALUES ('pragma', ?)",
      "INSERT INTO meta (key, value) VALUES (?, ?) -- sqlite_x",
      "UPDATE meta SET value = (SELECT seq FROM mirror_state) WHERE key = ?",
      "INSERT INTO meta SELECT name, sql FROM \"sqlite_master\"",
      "INSERT INTO meta SELECT name, sql FROM [sqlite_master]",
      "INSERT INTO meta SELECT name, sql FROM `SQLITE_SCHEMA`",
      "INSERT INTO meta VALUES (load_extension('x'), ?)",
      "DELETE FROM meta WHERE key IN (SELECT 'attach')",
      "UPDATE meta SET value = 'VACUUM' WHERE key = ?",
      "DELETE FROM meta WHERE key = 'DeTaCh'",
  };
  for (const char* sql : refused) EXPECT_FALSE(statement_allowed(sql)) << sql;
}

TEST(StatementCheck, WordsThatOnlyBeginWithAForbiddenWordPass) {
  EXPECT_TRUE(statement_allowed("INSERT INTO meta (key, value) VALUES ('mirror_statex', ?)"));
  EXPECT_TRUE(statement_allowed("INSERT INTO meta (key, value) VALUES ('pragmatic', ?)"));
  // A value holding a forbidden word travels as a parameter and is never looked at.
  EXPECT_TRUE(statement_allowed(kMeta));
}

// Texts that the pattern check lets through but which must still never run: the authorizer refuses them at
// preparation, and the batch answers "refused statement" with the statement's index. Others fail in SQLite itself.
struct PastTheCheck {
  const char* name;
  const char* sql;
  // Bound to the placeholders of the statement; empty where it has none.
  std::vector<MirrorValue> values;
  const char* reply;  // failure text
  // Position in the batch counted from 0, or -1 where the reply names no statement, as with
  // SQLite's own syntax error.
  std::int32_t index;
};

TEST(StatementCheckWithAuthorizer, RefusesWhatTheWordsCannotSee) {
  // The last row differs from the others: the check takes a vertical tab for white space, but
  // SQLite's tokenizer does not, so the reply carries SQLite's message and no index.
  const PastTheCheck cases[] = {
      {"fts3_tokenizer", "INSERT INTO meta (key, value) VALUES ('t', fts3_tokenizer('simple'))", {}, "refused statement", 1},
      {"pragma_table_info", "INSERT INTO meta (key, value) SELECT name, type FROM pragma_table_info('meta')", {},
       "refused statement", 1},
      {"pragma_database_list", "INSERT INTO meta (key, value) SELECT name, file FROM pragma_database_list", {},
       "refused statement", 1},
      {"a read of another table", "INSERT INTO meta (key, value) SELECT page_id, title FROM search_state", {},
       "refused statement", 1},
      {"a read of the link table in a subquery", "UPDATE meta SET value = (SELECT count(*) FROM page_link)",
       {}, "refused statement", 1},
      {"vertical tab between words", "INSERT\vINTO meta (key, value) VALUES (?, ?)", {Text{"k"}, Text{"v"}},
       "unrecognized token: \"\v\"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder and store of its own, so rows left by one cannot be counted in the
    // next.
    DataDir dir;
    MirrorStore store(dir.path);
    // The case stands between two good writes, which makes its index 1 and shows what becomes of
    // the writes around it.
    auto reply = call(store, "mapply",
                      batch_body(kStoreA, 1, 1, {meta_put("first", "1"), {c.sql, c.values}, meta_put("third", "3")}));
    auto e = reply_failure(reply);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message, c.reply);
    EXPECT_EQ(e->index, c.index);
    // A batch counts as a whole. When its second statement fails, the state must not have moved
    // and the good first write must be gone as well.
    EXPECT_EQ(state_of(store), (StoreState{std::nullopt, 0}));
    EXPECT_EQ(count_rows(store.store.get(), "meta"), 1);  // schema_version only
  }
}

TEST(StatementCheckWithAuthorizer, TheClientsOwnWritesRunInABatch) {
  DataDir dir;
  MirrorStore store(dir.path);
  // The order matters: the update, the blob and the snapshot are inserted before the statements
  // that delete them, so each delete has a row to work on and the authorizer sees real deletions.
  std::vector<MirrorStatement> sts = {
      {kUpdate, {Text{"ws:w:page:p"}, std::int64_t{1}, Blob{{1}}, std::int64_t{2}}},
      {kBlob, {Text{"h"}, Text{"image/png"}, std::int64_t{1}, Blob{{9}}, std::int64_t{3}}},
      {kMeta, {Text{"k"}, Text{"\"v\""}}},
      {"INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, ?, ?)",
       {Text{"ws:w:page:p"}, Blob{{7}}, std::int64_t{1}, std::int64_t{4}}},
      {kSnapDelete, {Text{"ws:w:"}}},
      {kBlobDelete, {Text{"h"}}},
      {"DELETE FROM doc_update WHERE name = ? AND seq <= ?", {Text{"ws:w:page:p"}, std::int64_t{1}}},
      {"UPDATE meta SET value = ? WHERE key = ?", {Text{"1"}, Text{"k"}}},
      {kMeta, {Text{"k"}, Text{"2"}}},  // REPLACE deletes the old row under the hood
  };
  EXPECT_EQ(failure_text(call(store, "mapply", batch_body(kStoreA, 1, 1, sts))), "ok");
  // The snapshot was inserted as "ws:w:page:p" and then deleted by the prefix "ws:w:", so a count
  // of zero shows that the prefix match works.
  EXPECT_EQ(count_rows(store.store.get(), "doc_snapshot"), 0);
  // The text after the table name goes into the query too, so a condition can ride along. The key
  // k went from "v" through 1 to 2, and one matching row shows that the last write won.
  EXPECT_EQ(count_rows(store.store.get(), "meta WHERE key = 'k' AND value = '2'"), 1);
}

TEST(StatementCheckInBatches, TheSecondOfThreeRefusedGivesIndexOne) {
  DataDir dir;
  MirrorStore store(dir.path);
  // This statement already falls at the text check, because page_link is not a table the client
  // may write, yet the answer has the same form as a refusal by the authorizer.
  auto reply = call(store, "mapply",
                    batch_body(kStoreA, 1, 1, {meta_put("a", "1"), {"DELETE FROM page_link", {}}, meta_put("c", "3")}));
  auto e = reply_failure(reply);
  ASSERT_TRUE(e);
  // The first 1 is the error code, the last one the index, which counts from 0.
  EXPECT_EQ(*e, (MirrorError{1, "refused statement", 1}));
}

}  // namespace
}  // namespace norvane::mirror
