// The direct session: the worker's own SQL run on the store, with the batching of a long transaction.
#include <gtest/gtest.h>

#include <fstream>

#include "support.h"

namespace norvane::mirror {
namespace {

using namespace testing;

// Drives a MirrorStore the way a worker does: requests are encoded to bytes, passed to `call`
// under an operation name, and the reply bytes are decoded into a failure text or rows. `open`
// comes first, because the session id it returns goes into all later requests, while the store id
// serves for comparison. The store is held by reference and must outlive the session. Transactions
// live in the store between calls, so a test can begin one in one request and end it in another.
// Tests work on their own data directory and reopen it where persistence matters.
struct Session {
  MirrorStore& store;
  std::string id;
  std::string store_id;

  // A good reply is one zero status byte followed by two texts, the session id and then the store
  // id. The reader is a view that starts past the status byte, so `reply` has to stay alive while
  // it is read.
  static Session open(MirrorStore& s) {
    Bytes reply = call(s, "open");
    EXPECT_EQ(reply.at(0), 0);
    Reader r{std::span<const std::uint8_t>(reply).subspan(1)};
    std::string sid, store;
    r.read_text(sid);
    r.read_text(store);
    return Session{s, sid, store};
  }

  // `params` travels beside the values and is not derived from them. Transaction control such as
  // BEGIN is sent with false, while a statement without placeholders is accepted with true and an
  // empty list too.
  static DirectStatement st(std::string sql, std::vector<MirrorValue> values = {}, bool params = true) {
    return {params, {std::move(sql), std::move(values)}};
  }

  // Answers "ok" or the failure's text, dropping its code and index. `params` defaults to false
  // here but to true in `st`, so a call with placeholders has to pass true itself.
  std::string run(std::string sql, std::vector<MirrorValue> values = {}, bool params = false) {
    return failure_text(call(store, "run", encode_direct_single(id, st(std::move(sql), std::move(values), params))));
  }

  // A failure is recorded without ending the test, and empty rows are returned. A caller that then
  // indexes `rows[0]` must first assert the size.
  Rows rows(std::string sql, std::vector<MirrorValue> values = {}) {
    auto r = read_rows_reply(call(store, "rows", encode_direct_single(id, st(std::move(sql), std::move(values)))));
    if (auto e = std::get_if<MirrorError>(&r)) {
      ADD_FAILURE() << e->message;
      return {};
    }
    return std::get<Rows>(r);
  }

  // One answer covers the whole list: "ok", or the text of the statement that failed. A test that
  // needs the failing index calls the store directly and reads the full error.
  std::string batch(std::vector<DirectStatement> sts) {
    return failure_text(call(store, "batch", encode_direct_batch(id, sts)));
  }

  // Same body as `batch`, but the reply carries rows. The result is handed back undecided between
  // rows and error, because some tests expect the error.
  Decoded<Rows> query(std::vector<DirectStatement> sts) {
    return read_rows_reply(call(store, "query", encode_direct_batch(id, sts)));
  }
};

TEST(DirectSession, OpenMakesTheStoreIdOnceAndKeepsIt) {
  DataDir dir;
  // Declared outside the block so that it survives the first store, which is closed before the
  // same directory is opened again. The last comparison therefore reads an id that was kept on
  // disk.
  std::string first;
  {
    MirrorStore s(dir.path);
    auto a = Session::open(s);
    auto b = Session::open(s);
    EXPECT_EQ(a.store_id.size(), 32u);
    EXPECT_EQ(a.store_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(a.store_id, b.store_id);
    // Two opens of one store share the store id but get separate session ids.
    EXPECT_NE(a.id, b.id);
    first = a.store_id;
  }
  MirrorStore again(dir.path);
  EXPECT_EQ(Session::open(again).store_id, first);
  // The sequence number is still 0: opening direct sessions does not advance it.
  EXPECT_EQ(state_of(again), (StoreState{first, 0}));
}

TEST(DirectSession, RunsTheWorkersStatementsAndReadsRowsBack) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  // What the worker's migration runner reads first.
  auto has_meta = x.rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
  // The table is there before the session has run anything, since constructing the store has
  // already applied the migrations.
  EXPECT_EQ(has_meta.rows.size(), 1u);
  auto version = x.rows("SELECT value FROM meta WHERE key = ?", {Text{"schema_version"}});
  ASSERT_EQ(version.rows.size(), 1u);
  // The version is kept as text in `meta`, so the last migration's number is turned into a string
  // before comparing.
  EXPECT_EQ(std::get<Text>(version.rows[0][0]).value, std::to_string(migrations().back().version));
  EXPECT_EQ(x.run("INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)",
                  {Text{"ws:w:page:p"}, std::int64_t{1}, Blob{{1, 2}}, std::int64_t{5}}, true),
            "ok");
  auto r = x.rows("SELECT name, seq, data, created_at, 1.5, NULL FROM doc_update");
  ASSERT_EQ(r.rows.size(), 1u);
  // Four table columns plus the literals 1.5 and NULL make six. The literals cover the float and
  // null encodings, which the inserted row does not use.
  EXPECT_EQ(r.columns, 6u);
  EXPECT_EQ(r.rows[0][2], MirrorValue(Blob{{1, 2}}));
  EXPECT_EQ(r.rows[0][4], MirrorValue(1.5));
  EXPECT_EQ(r.rows[0][5], MirrorValue(Null{}));
  auto none = x.rows("SELECT * FROM meta WHERE key = 'none'");
  // The width comes from the rows returned, not from the statement: a SELECT over `meta` that
  // matches nothing answers 0 columns.
  EXPECT_EQ(none.columns, 0u);
  EXPECT_TRUE(none.rows.empty());
}

// FTS5 keeps its index in shadow tables and reaches them with statements of its own on the same
// connection. An authorizer that allowed just the virtual table's name would break the insert, the
// search and the delete below.
TEST(DirectSession, SearchTablesAndFts5WorkUnderTheAuthorizer) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  EXPECT_EQ(x.run("INSERT INTO search_fts (title, body, page_id, block_id, workspace_id) VALUES (?, ?, ?, ?, ?)",
                  {Text{"Café notes"}, Text{""}, Text{"p"}, Null{}, Text{"w"}}, true),
            "ok");
  // The title holds "Café" and the query is "cafe", so a hit needs an index that folds both case
  // and accents. bm25 also checks that the ranking function is allowed.
  auto hit = x.rows("SELECT page_id, bm25(search_fts) FROM search_fts WHERE search_fts MATCH ?", {Text{"cafe"}});
  EXPECT_EQ(hit.rows.size(), 1u);
  EXPECT_EQ(x.run("INSERT INTO page_link (workspace_id, source_id, ord, target_id, kind) VALUES ('w', 'p', 0, 'q', 1)"),
            "ok");
  EXPECT_EQ(x.run("DELETE FROM search_fts WHERE page_id = ?", {Text{"p"}}, true), "ok");
}

TEST(DirectSession, TheWorkersRequestKeysAreWrittenAndReadInItsTransactions) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  ASSERT_EQ(x.run("BEGIN IMMEDIATE"), "ok");
  // The reply is NULL here, and the later read still has to find one row: a key without a stored
  // reply counts as present.
  EXPECT_EQ(x.run("INSERT INTO request_key (key, reply, created_at) VALUES (?, ?, ?)",
                  {Text{"c:1"}, Null{}, std::int64_t{5}}, true),
            "ok");
  ASSERT_EQ(x.run("COMMIT"), "ok");
  EXPECT_EQ(x.rows("SELECT reply FROM request_key WHERE key = ?", {Text{"c:1"}}).rows.size(), 1u);
  // The row was created at 5, below the limit of 10, so this deletes it, as an expiry by age
  // would.
  EXPECT_EQ(x.run("DELETE FROM request_key WHERE created_at < ?", {std::int64_t{10}}, true), "ok");
}

TEST(DirectSession, RefusesWhatTheLocalDatabaseNeverDoes) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  const char* refused[] = {
      "UPDATE mirror_state SET seq = 99",
      "SELECT * FROM mirror_state",
      "ATTACH 'x.db' AS x",
      "DETACH main",
      "SELECT load_extension('x')",
      "SELECT fts3_tokenizer('simple')",
      "PRAGMA journal_mode = DELETE",
      "PRAGMA synchronous = OFF",
      "PRAGMA writable_schema = ON",
      "SELECT * FROM pragma_database_list",
      "CREATE TABLE evil (x)",
      "CREATE TRIGGER t AFTER INSERT ON meta BEGIN DELETE FROM blob; END",
      "CREATE VIEW v AS SELECT 1",
      "DROP TABLE mirror_state",
      "VACUUM",
      "VACUUM INTO '/tmp/norvane-leak.db'",
      "CREATE VIRTUAL TABLE other USING fts4(x)",
      "CREATE VIRTUAL TABLE search_fts2 USING fts5(x)",
  };
  // All texts run on one session, so a refusal must also leave it able to answer the next.
  for (const char* sql : refused) EXPECT_EQ(x.run(sql), "refused statement") << sql;
  // A refusal that came after the work had started could still leave the file behind, so the reply
  // alone is not enough.
  EXPECT_FALSE(std::filesystem::exists("/tmp/norvane-leak.db"));
  EXPECT_EQ(x.run("PRAGMA table_info(meta)"), "ok");
  EXPECT_EQ(state_of(s).store_id, x.store_id);
}

// Lists the schema over the raw connection handle, not through a session. An entry joins type,
// name and owning table, such as "table meta meta", and the sort gives two lists the same order,
// so they can be compared with ==.
std::vector<std::string> schema_of(sqlite3* db) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT type || ' ' || name || ' ' || tbl_name FROM sqlite_master ORDER BY 1", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

// The store runs the migrations itself at every open, so the worker's own runner finds the last version and a session
// never changes the schema: a dropped or renamed table would leave a store no later open brings back.
TEST(DirectSession, RefusesEverySchemaChangeAndTheStoreOpensAgain) {
  DataDir dir;
  // Kept outside the block, because it is compared twice: with the first store after all refusals,
  // and with the store opened again later.
  std::vector<std::string> before;
  {
    MirrorStore s(dir.path);
    auto x = Session::open(s);
    // Taken after the open, when the migrations have already run, so any later difference would
    // come from the statements below.
    before = schema_of(s.store.get());
    const char* refused[] = {
        "DROP TABLE meta",
        "DROP TABLE doc_snapshot",
        "DROP TABLE page_link",
        "DROP TABLE search_fts",
        "DROP TABLE IF EXISTS search_state",
        "DROP INDEX page_link_target",
        "ALTER TABLE page_link RENAME TO page_link_gone",
        "ALTER TABLE meta RENAME TO m",
        "ALTER TABLE meta ADD COLUMN extra TEXT",
        "ALTER TABLE meta RENAME COLUMN value TO v",
        "ALTER TABLE doc_update DROP COLUMN created_at",
        "CREATE TABLE search_state_new (x)",
        "CREATE INDEX page_link_other ON page_link (kind)",
        "CREATE TEMP TABLE meta (key, value)",
        "CREATE TEMP VIEW v AS SELECT 1",
        "CREATE TEMP TRIGGER t AFTER INSERT ON meta BEGIN SELECT 1; END",
        "REINDEX page_link_target",
    };
    // A text is tried alone and then as the second statement of a transaction, since the refusal
    // has to hold in both states.
    for (const char* sql : refused) {
      EXPECT_EQ(x.run(sql), "refused statement") << sql;
      // Inside a transaction the refusal ends it, as any failure does.
      EXPECT_EQ(x.batch({Session::st("BEGIN IMMEDIATE", {}, false), Session::st(sql, {}, false)}), "refused statement")
          << sql;
      // SQLite reports 1 when no transaction is open. A 0 here would mean the BEGIN had outlived
      // the refusal and still held the write lock.
      EXPECT_EQ(sqlite3_get_autocommit(s.store.get()), 1) << sql;
    }
    EXPECT_EQ(schema_of(s.store.get()), before);
  }
  MirrorStore again(dir.path);
  auto y = Session::open(again);
  // An ordinary write to `page_link`, one of the tables the refused texts tried to drop and
  // rename, shows that it is still usable after the second open.
  EXPECT_EQ(y.run("INSERT INTO page_link (workspace_id, source_id, ord, target_id, kind) VALUES ('w', 'p', 0, 'q', 1)"),
            "ok");
  EXPECT_EQ(schema_of(again.store.get()), before);
}

TEST(DirectSession, RunsExactlyOneStatementPerText) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  // This row is the witness: several texts below would delete it if any part of them ran before
  // the refusal.
  ASSERT_EQ(x.run("INSERT INTO meta (key, value) VALUES ('keep', '1')"), "ok");
  // Blanks may follow the closing semicolon, but a comment or a second semicolon may not. A
  // semicolon inside a string literal or a trailing comment does not end the statement. "SELECT 1"
  // is 8 characters, so padding of kMaxStatementText - 8 gives exactly the limit and passes, while
  // one more blank is too long.
  struct Case {
    std::string sql;
    std::string reply;
  } cases[] = {
      {"SELECT 1; DELETE FROM meta WHERE key = 'keep'", "refused statement"},
      {"SELECT 1;DELETE FROM meta", "refused statement"},
      {"DELETE FROM meta WHERE key = 'keep' -- x\n; SELECT 1", "refused statement"},
      {"SELECT 1; -- a comment after the statement", "refused statement"},
      {"SELECT 1;;", "refused statement"},
      {"", "refused statement"},
      {" \t\n", "refused statement"},
      {"-- only a comment", "refused statement"},
      {"SELECT 1", "ok"},
      {"SELECT 1;", "ok"},
      {"SELECT 1; \t\r\n", "ok"},
      {"SELECT ';' || 'a;b' -- ;", "ok"},
      {std::string(kMaxStatementText - 8, ' ') + "SELECT 1", "ok"},
      {std::string(kMaxStatementText - 7, ' ') + "SELECT 1", std::string(kStatementTooLong)},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters, because the padded texts are as long as the statement limit and would
    // flood a failure message.
    SCOPED_TRACE(c.sql.substr(0, 60));
    EXPECT_EQ(x.run(c.sql), c.reply);
    // The same text as second statement of a batch must get the same answer, so the rule does not
    // depend on the operation or the position.
    EXPECT_EQ(x.batch({Session::st("SELECT 2", {}, false), Session::st(c.sql, {}, false)}), c.reply);
  }
  // The refused text's index in a batch names it, and nothing after it ran.
  auto reply = call(s, "batch", encode_direct_batch(x.id, {Session::st("SELECT 1", {}, false),
                                                           Session::st("SELECT 1; SELECT 2", {}, false),
                                                           Session::st("DELETE FROM meta", {}, false)}));
  // The last field is the zero-based index in the batch: the middle of the three statements is 1.
  // Errors that belong to no statement carry -1.
  EXPECT_EQ(reply_failure(reply), (MirrorError{1, "refused statement", 1}));
  EXPECT_EQ(x.rows("SELECT key FROM meta WHERE key = 'keep'").rows.size(), 1u);
  // A text of ten megabytes of statements is refused at its first; it no longer holds the store.
  std::string many;
  while (many.size() < 10'000'000) many += "SELECT 1;";
  // "SELECT 1;" is 9 characters, so the loop stops after 1,111,112 copies, at 10,000,008. The
  // answer is the length text rather than "refused statement", so the length is checked first.
  EXPECT_EQ(x.run(many), std::string(kStatementTooLong));
}

// A statement that would run for ever or take the host's memory is stopped and answered; the session goes on.
TEST(DirectSession, AStatementIsBoundInTimeLengthAndMemory) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  // Twelve values of 50,000,000 bytes make 600,000,000 in a single row. randomblob has to produce
  // real bytes, whereas SQLite can carry a zeroblob as a mere length, which would not press on the
  // heap.
  const std::string big_row = [] {
    std::string sql = "SELECT ";
    for (int i = 0; i < 12; ++i) sql += std::string(i ? ", " : "") + "randomblob(50000000)";
    return sql;
  }();
  // The caps are met one at a time: run time, a single value, a row's memory, and the whole
  // answer. In the last case 8 rows of 50,000,000 bytes would make 400,000,000, although one such
  // value is allowed. That failure carries the store's code 1 and index 0, the others an SQLite
  // code and -1.
  struct Case {
    const char* what;
    std::string sql;
    MirrorError error;
  } cases[] = {
      {"a recursive query without end",
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c",
       {SQLITE_INTERRUPT, "statement stopped: it ran longer than 10 s", -1}},
      {"one value over the store's cap", "SELECT zeroblob(900000000)", {SQLITE_TOOBIG, "string or blob too big", -1}},
      {"a value just over the row limit", "SELECT zeroblob(" + std::to_string(kMaxRowBytes + 1) + ")",
       {SQLITE_TOOBIG, "string or blob too big", -1}},
      {"a row of values that together pass the heap limit", big_row, {SQLITE_NOMEM, "out of memory", -1}},
      {"rows that together pass the answer's cap",
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 8) SELECT x, zeroblob(50000000) FROM c",
       {1, std::string(kResultTooLarge), 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = call(s, "rows", encode_direct_single(x.id, Session::st(c.sql, {}, false)));
    EXPECT_EQ(reply_failure(reply), c.error);
    // A small read on the same session after each failure shows that neither the interrupt nor the
    // memory error sticks to the connection.
    EXPECT_EQ(x.rows("SELECT value FROM meta WHERE key = 'schema_version'").rows.size(), 1u);
  }
  // A value at the store's cap still goes in and comes back.
  EXPECT_EQ(x.run("INSERT INTO blob (hash, mime, size, data, created_at) VALUES ('h', 'm', ?, zeroblob(?), 0)",
                  {std::int64_t{kMaxValueBytes}, std::int64_t{kMaxValueBytes}}, true),
            "ok");
  // Reads the length and not the data, so the answer is one integer and the caps on rows and
  // answers play no part.
  auto back = x.rows("SELECT length(data) FROM blob WHERE hash = 'h'");
  ASSERT_EQ(back.rows.size(), 1u);
  EXPECT_EQ(back.rows[0][0], MirrorValue(std::int64_t{kMaxValueBytes}));
}

TEST(DirectSession, ATransactionSpansBatchesAndAFailureRollsItBack) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  auto put = [](const char* k) {
    return Session::st("INSERT INTO meta (key, value) VALUES (?, ?)", {Text{k}, Text{"1"}});
  };
  // The batch ends with its transaction still open. The store keeps it for the session, and the
  // next call goes on inside it.
  EXPECT_EQ(x.batch({Session::st("BEGIN IMMEDIATE", {}, false), put("a")}), "ok");
  EXPECT_EQ(x.batch({put("b"), Session::st("COMMIT", {}, false)}), "ok");
  EXPECT_EQ(x.rows("SELECT key FROM meta WHERE key IN ('a', 'b')").rows.size(), 2u);

  EXPECT_EQ(x.batch({Session::st("BEGIN IMMEDIATE", {}, false), put("c")}), "ok");
  // "a" was committed above, so its second insert fails and the COMMIT after it does not run. The
  // rollback also takes "c", which an earlier and successful batch had written.
  EXPECT_EQ(x.batch({put("a"), Session::st("COMMIT", {}, false)}), "UNIQUE constraint failed: meta.key");
  EXPECT_TRUE(x.rows("SELECT key FROM meta WHERE key = 'c'").rows.empty());
  // The worker's own ROLLBACK after the failure meets no transaction; the store answers SQLite's error.
  EXPECT_EQ(x.run("ROLLBACK"), "cannot rollback - no transaction is active");
}

// What a durable append sends: the whole transaction with its closing read, answered with the read's rows only
// once the commit went through.
TEST(DirectSession, AQueryRunsAWholeTransactionAndAnswersItsRows) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  auto begin = Session::st("BEGIN IMMEDIATE", {}, false);
  auto commit = Session::st("COMMIT", {}, false);
  auto put = [](const char* k) {
    return Session::st("INSERT INTO meta (key, value) VALUES (?, ?)", {Text{k}, Text{"1"}});
  };
  // Placed before the COMMIT, this reads the transaction's own uncommitted rows. With "a" and "b"
  // written and "c" absent, it gives 2 and "b".
  auto count = Session::st("SELECT count(*), max(key) FROM meta WHERE key IN (?, ?, ?)", {Text{"a"}, Text{"b"}, Text{"c"}});

  auto done = x.query({begin, put("a"), put("b"), count, commit});
  ASSERT_TRUE(std::holds_alternative<Rows>(done)) << std::get<MirrorError>(done).message;
  const auto& rows = std::get<Rows>(done);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(rows.rows[0][0]), 2);
  EXPECT_EQ(std::get<Text>(rows.rows[0][1]).value, "b");
  // Committed: another request outside the transaction sees the rows.
  EXPECT_EQ(x.rows("SELECT key FROM meta WHERE key IN ('a', 'b')").rows.size(), 2u);

  // The first case fails on "a", already committed above. In the second all writes succeed, but
  // `count` gives two columns and SELECT 1 gives one, and one answer cannot hold rows of both
  // widths, so the transaction fails as a whole.
  struct Case {
    const char* what;
    std::vector<DirectStatement> statements;
    std::string failure;
  } cases[] = {
      {"a failing write", {begin, put("c"), put("a"), count, commit}, "UNIQUE constraint failed: meta.key"},
      {"reads of different widths", {begin, put("c"), count, Session::st("SELECT 1", {}, false), commit},
       std::string(kColumnsDiffer)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto failed = x.query(c.statements);
    ASSERT_TRUE(std::holds_alternative<MirrorError>(failed));
    EXPECT_EQ(std::get<MirrorError>(failed).message, c.failure);
    // Nothing of the failed transaction stays, and the session is free for the next one.
    EXPECT_TRUE(x.rows("SELECT key FROM meta WHERE key = 'c'").rows.empty());
    // BEGIN inside an open transaction is an error in SQLite, so this "ok" shows that the failed
    // one has ended.
    EXPECT_EQ(x.batch({begin, commit}), "ok");
  }
}

TEST(DirectSession, ANewOpenEndsATransactionLeftOpenByAGoneWorker) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto old = Session::open(s);
  // Left without a COMMIT, as when a worker dies halfway through its transaction.
  EXPECT_EQ(old.batch({Session::st("BEGIN IMMEDIATE", {}, false),
                       Session::st("INSERT INTO meta (key, value) VALUES ('half', '1')")}),
            "ok");
  auto fresh = Session::open(s);
  EXPECT_TRUE(fresh.rows("SELECT key FROM meta WHERE key = 'half'").rows.empty());
  // The session whose transaction was ended is forgotten with it, so its late COMMIT is turned
  // away by id before any SQL runs.
  EXPECT_EQ(old.batch({Session::st("INSERT INTO meta (key, value) VALUES ('rest', '1')"),
                       Session::st("COMMIT", {}, false)}),
            "unknown session");
  EXPECT_TRUE(fresh.rows("SELECT key FROM meta WHERE key = 'rest'").rows.empty());
  EXPECT_EQ(fresh.run("INSERT INTO meta (key, value) VALUES ('fresh', '1')"), "ok");
  // The old worker's later statements cannot land in someone else's transaction or in autocommit.
  auto third = Session::open(s);
  EXPECT_EQ(third.batch({Session::st("BEGIN IMMEDIATE", {}, false)}), "ok");
  // `fresh` had no transaction open when `third` arrived, so it is still a known session. It is
  // held off by the other's transaction and gets SQLite's busy text, not "unknown session".
  EXPECT_EQ(fresh.run("INSERT INTO meta (key, value) VALUES ('x', '1')"), "database is locked");
  EXPECT_EQ(third.run("COMMIT"), "ok");
  EXPECT_EQ(failure_text(call(s, "run", encode_direct_single("no-such-session", Session::st("SELECT 1"))))
                , "unknown session");
}

TEST(DirectSession, MalformedRequestsGetDecoderTexts) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto x = Session::open(s);
  EXPECT_EQ(failure_text(call(s, "run", Bytes{})), "short payload");
  Bytes body;
  put_text(body, x.id);
  // A batch body is the session id followed by a statement count. This count is 2147483648 with
  // nothing behind it, and it is rejected as a number before any statement is read.
  put_u32(body, 0x80000000u);
  EXPECT_EQ(failure_text(call(s, "batch", body)), "bad count");
  // A staged value has no place in a direct statement. Just the failure is checked, not its
  // wording.
  DirectStatement staged{true, {"SELECT ?", {Staged{"abc"}}}};
  EXPECT_NE(failure_text(call(s, "run", encode_direct_single(x.id, staged))), "ok");
}

// A lock deletes the plain copies of encrypted pages through a direct session; once that commits, neither the
// store file nor its WAL may still hold their bytes.
TEST(DirectSession, CommittedDeletesLeaveNoBytesInTheStoreOrItsLog) {
  const std::string marker = "PLAIN-COPY-MARKER-7d2e";
  // 100 copies of the 22-character marker make 2200 bytes. If just part of the value were
  // overwritten, a whole copy would probably remain to be found.
  std::string value;
  for (int i = 0; i < 100; ++i) value += marker;
  // Searches the raw bytes of all regular files below the directory, so the WAL is covered without
  // being named.
  auto files_hold_marker = [&](const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.find(marker) != std::string::npos) return true;
    }
    return false;
  };
  // A lone DELETE commits by itself, while in the second round the commit arrives in a later call.
  // The erasing has to follow the commit, not the DELETE.
  for (bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "BEGIN, DELETE, COMMIT in separate calls" : "one DELETE");
    DataDir dir;
    MirrorStore s(dir.path);
    auto x = Session::open(s);
    ASSERT_EQ(x.run("INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)",
                    {Text{"ws:w:page:p"}, std::int64_t{1}, Blob{Bytes(value.begin(), value.end())}, std::int64_t{5}}, true),
              "ok");
    // Without this check the test could pass for the wrong reason, namely that the value had not
    // been readable in the files to begin with.
    ASSERT_TRUE(files_hold_marker(dir.path));
    if (in_transaction) ASSERT_EQ(x.run("BEGIN"), "ok");
    ASSERT_EQ(x.run("DELETE FROM doc_update WHERE name = ?", {Text{"ws:w:page:p"}}, true), "ok");
    if (in_transaction) ASSERT_EQ(x.run("COMMIT"), "ok");
    // The store is still open here, so the bytes must be gone as a result of the commit and not of
    // closing the database. SQLite by default leaves deleted content in free space and in old WAL
    // frames.
    EXPECT_FALSE(files_hold_marker(dir.path));
  }
}

}  // namespace
}  // namespace norvane::mirror
