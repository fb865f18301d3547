// The seven mirror operations on a real store file.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <random>

#include "support.h"

namespace norvane::mirror {
namespace {

using namespace testing;

std::string meta_of(MirrorStore& s, const std::string& key) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s.store.get(), "SELECT value FROM meta WHERE key = ?", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  std::string out = "<none>";
  // The text pointer belongs to the statement and dies with it, so the value is copied into out
  // before the finalize.
  if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

TEST(Mapply, TheFirstBatchOnANewStoreSetsItsIdAndSeq) {
  DataDir dir;
  MirrorStore s(dir.path);
  EXPECT_EQ(state_of(s), (StoreState{std::nullopt, 0}));
  // The two numbers are the first and last sequence number the batch covers, not a count of
  // statements: one statement numbered 1 to 3 moves the store from 0 to 3.
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 1, 3, {meta_put("mirror_store", "\"a\"")}))), "ok");
  EXPECT_EQ(state_of(s), (StoreState{kStoreA, 3}));
  EXPECT_EQ(meta_of(s, "mirror_store"), "\"a\"");
}

TEST(Mapply, AReplayedBatchIsAcknowledgedAndNotAppliedAgain) {
  DataDir dir;
  MirrorStore s(dir.path);
  // After the first call the store stands at seq 1, which already covers this batch's 1 to 1, so
  // the second call has nothing new to apply.
  auto body = batch_body(kStoreA, 1, 1, {update_put("ws:w:page:p", 1, {1, 2, 3})});
  EXPECT_EQ(failure_text(call(s, "mapply", body)), "ok");
  // A plain INSERT would fail on its primary key if it ran again.
  EXPECT_EQ(failure_text(call(s, "mapply", body)), "ok");
  EXPECT_EQ(count_rows(s.store.get(), "doc_update"), 1);
  EXPECT_EQ(state_of(s).seq, 1);
}

TEST(Mapply, ABatchThatSkipsASequenceNumberNamesTheGap) {
  DataDir dir;
  MirrorStore s(dir.path);
  // An empty batch covering 1 to 4 is enough to put the store at 4. The next one then has to start
  // at 5, and starting at 6 is refused before any of its writes are kept.
  call(s, "mapply", batch_body(kStoreA, 1, 4, {}));
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 6, 6, {meta_put("k", "v")}))), "gap: expected 5 got 6");
  EXPECT_EQ(meta_of(s, "k"), "<none>");
  EXPECT_EQ(state_of(s).seq, 4);
}

TEST(Mapply, AnotherStoresBatchIsForeign) {
  // The second case shows that a missing id alone does not make a store new. The first sender's id
  // is adopted only while seq is still 0; without an id but with seq 5, the sender is refused.
  struct Case {
    const char* name;
    std::optional<std::string> stored_id;
    std::int64_t stored_seq;
  } cases[] = {{"another id", kStoreA, 3}, {"no id but a seq (impossible state)", std::nullopt, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir dir;
    MirrorStore s(dir.path);
    // Opens the store, so that s.store can be used directly below to write a state the operations
    // are not expected to leave.
    state_of(s);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s.store.get(), "UPDATE mirror_state SET store_id = ?, seq = ?", -1, &st, nullptr);
    // A parameter that is never bound counts as NULL in SQLite, which is how the case without an
    // id gets its NULL store_id.
    if (c.stored_id) sqlite3_bind_text(st, 1, c.stored_id->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, c.stored_seq);
    sqlite3_step(st);
    sqlite3_finalize(st);
    // The batch starts right after the stored seq, at 4 in the first case and 6 in the second, so
    // a gap cannot be the cause of the refusal.
    EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreB, c.stored_seq + 1, c.stored_seq + 1, {}))),
              "foreign store");
    EXPECT_EQ(state_of(s), (StoreState{c.stored_id, c.stored_seq}));
  }
}

TEST(Mapply, AFailingMiddleStatementKeepsNothingAndKeepsTheStagedFiles) {
  DataDir dir;
  MirrorStore s(dir.path);
  // Puts the row ("d", 1) in place, so that the middle statement of the next batch collides with
  // it on the primary key.
  call(s, "mapply", batch_body(kStoreA, 1, 1, {update_put("d", 1, {1})}));
  Bytes big(300, 7);
  ASSERT_EQ(failure_text(call(s, "mstage", encode_stage("st-1", 0, big))), "ok");
  // Staged{"st-1"} stands where the bytes would go: the content of that staged file, 300 bytes
  // here, is bound to the data column.
  MirrorStatement staged{"INSERT INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)",
                         {Text{"h"}, Text{"m"}, std::int64_t{300}, Staged{"st-1"}, std::int64_t{1}}};
  // The order matters. The blob insert comes first and would succeed, so finding no blob row
  // afterwards proves that finished work is rolled back; the last statement is valid as well, so a
  // missing "k" proves that nothing after the failure is kept.
  auto reply = call(s, "mapply", batch_body(kStoreA, 2, 2, {staged, update_put("d", 1, {9}), meta_put("k", "v")}));
  auto e = reply_failure(reply);
  ASSERT_TRUE(e);
  // The reply carries the plain SQLITE_CONSTRAINT code, not one of SQLite's extended codes for a
  // particular kind of constraint. The message is what names the columns.
  EXPECT_EQ(e->code, SQLITE_CONSTRAINT);
  EXPECT_EQ(e->message, "UNIQUE constraint failed: doc_update.name, doc_update.seq");
  EXPECT_EQ(e->index, -1);
  EXPECT_EQ(count_rows(s.store.get(), "blob"), 0);
  EXPECT_EQ(meta_of(s, "k"), "<none>");
  EXPECT_EQ(state_of(s).seq, 1);
  // mstate empties the staging folder, so look before it; a resend then finds the file.
  MirrorStore again(dir.path);
  // The state_of call above has emptied the staging folder, so the chunk has to be sent again
  // before a batch can name it.
  call(again, "mstage", encode_stage("st-1", 0, big));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "mirror-staging" / "st-1"));
  // The failed batch left the store at 1, so the number 2 is still free for a corrected batch.
  // Once a batch succeeds its staged file is removed, while the failed one had to leave it for a
  // resend.
  EXPECT_EQ(failure_text(call(again, "mapply", batch_body(kStoreA, 2, 2, {staged}))), "ok");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "mirror-staging" / "st-1"));
  EXPECT_EQ(count_rows(again.store.get(), "blob WHERE length(data) = 300"), 1);
}

TEST(Mapply, StagedValuesThatAreMissingOrMismatchedAreNamed) {
  DataDir dir;
  MirrorStore s(dir.path);
  MirrorStatement staged{"INSERT INTO meta (key, value) VALUES (?, ?)", {Text{"k"}, Staged{"nope"}}};
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 1, 1, {staged}))), "staged value missing: nope");
  // Two placeholders and one value. SQLite itself would run this with the second parameter as
  // NULL, so the counts have to be compared beforehand. Statements are numbered from 0 in the
  // message.
  MirrorStatement short_of_params{"INSERT INTO meta (key, value) VALUES (?, ?)", {Text{"k"}}};
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 1, 1, {short_of_params}))),
            "statement 0 takes 2 parameters, got 1");
  // Both refusals leave seq at 0, which is also why the second batch could start at 1 like the
  // first.
  EXPECT_EQ(state_of(s).seq, 0);
}

#ifdef NORVANE_TEST_HOOKS
TEST(Mapply, AStagedValueNamedManyTimesIsReadOncePerBatch) {
  DataDir dir;
  MirrorStore s(dir.path);
  // Has to come before the two mstage calls: it opens the store but also empties the staging
  // folder, and would delete the files if it ran after them.
  state_of(s);
  Bytes a(2000, 1), b(3000, 2);
  ASSERT_EQ(failure_text(call(s, "mstage", encode_stage("st-a", 0, a))), "ok");
  ASSERT_EQ(failure_text(call(s, "mstage", encode_stage("st-b", 0, b))), "ok");
  // Three mentions in one statement, then again in later statements, and b in between.
  std::vector<MirrorStatement> statements = {
      {"INSERT INTO meta (key, value) VALUES ('a3', length(?) + length(?) + length(?))",
       {Staged{"st-a"}, Staged{"st-a"}, Staged{"st-a"}}},
      {"INSERT INTO meta (key, value) VALUES ('b', ?)", {Staged{"st-b"}}},
  };
  // With the three mentions in the first statement this makes 53 uses of st-a, plus one of st-b:
  // 54 uses in the batch, for which two file reads are expected.
  for (int i = 0; i < 50; ++i)
    statements.push_back({"INSERT OR REPLACE INTO meta (key, value) VALUES ('a', ?)", {Staged{"st-a"}}});
  std::atomic<int> reads{0};
  // The hook captures the local counter by reference, so it has to be cleared again before this
  // test returns. Other steps may report through the same hook, hence the comparison by name.
  set_fault_hook([&](std::string_view step) {
    if (step == "staged:read") ++reads;
  });
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 1, 1, statements))), "ok");
  set_fault_hook(nullptr);
  EXPECT_EQ(reads, 2);
  // length() of a blob counts its bytes, so the three mentions add up to 3 x 2000. A mention that
  // came out empty or cut short would lower the sum.
  EXPECT_EQ(meta_of(s, "a3"), "6000");
  EXPECT_EQ(count_rows(s.store.get(), "meta WHERE key = 'a' AND length(value) = 2000"), 1);
  EXPECT_EQ(count_rows(s.store.get(), "meta WHERE key = 'b' AND length(value) = 3000"), 1);
}
#endif

TEST(Mapply, AnEmptyBatchOnlyMovesTheMirrorState) {
  DataDir dir;
  MirrorStore s(dir.path);
  // No statements, but the range 1 to 2 still counts: the store takes the id and moves to 2, and
  // the next batch must therefore start at 3.
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 1, 2, {}))), "ok");
  EXPECT_EQ(state_of(s), (StoreState{kStoreA, 2}));
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 4, 4, {}))), "gap: expected 3 got 4");
}

TEST(Mread, PagesThroughATableInRowidOrder) {
  DataDir dir;
  MirrorStore s(dir.path);
  std::vector<MirrorStatement> puts;
  for (int i = 0; i < 5; ++i) puts.push_back(meta_put("k" + std::to_string(i), std::string(100, 'v')));
  call(s, "mapply", batch_body(kStoreA, 1, 1, puts));
  // max_bytes 0 counts as 1: one row a page. schema_version is row 1.
  std::int64_t after = 0;
  std::vector<std::string> keys;
  // The cursor is the rowid of the last row received, and each call returns rows beyond it. There
  // is no end marker in a page, so reading goes on until an empty page comes back, and that page
  // reports 0 columns.
  for (;;) {
    auto rows = read_rows_reply(call(s, "mread", encode_read("meta", after, 0)));
    auto& r = std::get<Rows>(rows);
    if (r.rows.empty()) {
      EXPECT_EQ(r.columns, 0u);
      break;
    }
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.columns, 3u);
    // The first value of a row is its rowid, placed before the table's own columns. That is why
    // meta, with key and value, reports 3 columns.
    after = std::get<std::int64_t>(r.rows[0][0]);
    keys.push_back(std::get<Text>(r.rows[0][1]).value);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "k0", "k1", "k2", "k3", "k4"}));
  // A limit that the first row already passes still carries it whole; a larger one takes rows until it is reached.
  auto r2 = std::get<Rows>(read_rows_reply(call(s, "mread", encode_read("meta", 1, 250))));
  // Reading after rowid 1 skips schema_version. Two rows still fall short of 250 bytes, so a third
  // is added and the page ends with k2, leaving k3 and k4 for the next call.
  EXPECT_EQ(r2.rows.size(), 3u);  // each row encodes to about 125 bytes
}

// Paging with random limits over random rows gives back every row once, in rowid order, with its values intact.
TEST(MreadOracle, RandomPagesReassembleTheTable) {
  DataDir dir;
  MirrorStore s(dir.path);
  // The fixed seed gives the same rows and limits on every run, so a failure can be repeated.
  // Adding or moving a call to rng changes all the values drawn after it.
  std::mt19937 rng(3);
  std::vector<MirrorStatement> sts;
  // Keyed like doc_update itself, by name and seq. Names repeat, but seq is the loop counter, so
  // no two rows share a key and no insert can collide.
  std::map<std::pair<std::string, std::int64_t>, Bytes> model;
  for (int i = 0; i < 300; ++i) {
    // Sizes run from 0 to 2999, so an empty blob can occur as well. The fill byte follows i, which
    // makes neighbouring rows differ and exposes values that got swapped.
    Bytes data(rng() % 3000, static_cast<std::uint8_t>(i));
    std::string name = "ws:w:page:" + std::to_string(rng() % 20);
    std::int64_t seq = i;
    model[{name, seq}] = data;
    sts.push_back(update_put(name, seq, data));
  }
  ASSERT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 1, 1, sts))), "ok");
  // Holes in the rowids, as deletes leave them.
  call(s, "mapply", batch_body(kStoreA, 2, 2, {{"DELETE FROM doc_update WHERE seq % 7 = 0", {}}}));
  // Applies the same rule to the model: seq 0, 7 and so on up to 294 go, 43 of the 300 rows, which
  // leaves 257. erase returns the next iterator, so the loop does not advance past a removed
  // entry.
  for (auto it = model.begin(); it != model.end();) it = it->first.second % 7 == 0 ? model.erase(it) : std::next(it);

  for (int round = 0; round < 5; ++round) {
    std::map<std::pair<std::string, std::int64_t>, Bytes> seen;
    std::int64_t after = 0;
    for (;;) {
      // About one page in five uses limit 0, which means a single row; the others stop somewhere
      // below 20000 bytes, which can cover many rows or only a few.
      std::uint32_t limit = rng() % 5 == 0 ? 0 : static_cast<std::uint32_t>(rng() % 20000);
      auto page = std::get<Rows>(read_rows_reply(call(s, "mread", encode_read("doc_update", after, limit))));
      if (page.rows.empty()) break;
      for (const auto& row : page.rows) {
        auto rowid = std::get<std::int64_t>(row[0]);
        // Rowids must grow strictly, within a page and across pages, because after carries over. A
        // page that started at its cursor instead of behind it would fail here.
        EXPECT_GT(rowid, after);
        after = rowid;
        auto key = std::make_pair(std::get<Text>(row[1]).value, std::get<std::int64_t>(row[2]));
        EXPECT_FALSE(seen.count(key));
        seen[key] = std::get<Blob>(row[3]).value;
      }
    }
    EXPECT_EQ(seen, model);
  }
}

TEST(Mread, OnlyTheFourMirroredTablesAreReadable) {
  DataDir dir;
  MirrorStore s(dir.path);
  // SQLite matches table names without regard to case, so refusing "META" shows that the name is
  // compared exactly with the readable ones. The names with extra SQL text after "meta" fail the
  // same comparison.
  for (const char* table : {"mirror_state", "page_link", "search_fts", "sqlite_master", "meta; DROP TABLE meta",
                            "META", "meta WHERE 1"}) {
    EXPECT_EQ(failure_text(call(s, "mread", encode_read(table, 0, 100))), "table not readable") << table;
  }
  EXPECT_EQ(failure_text(call(s, "mread", Bytes{0, 0})), "short payload");
}

TEST(Mstage, WritesChunksAndIsBounded) {
  DataDir dir;
  MirrorStore s(dir.path);
  auto file = dir.path / "mirror-staging" / "s1";
  // The steps run in order on one file, so each expected size builds on the steps before: 10, then
  // 10 + 5 = 15, still 15 after a rewrite of bytes 3 and 4. A refused step must leave the size as
  // it was. The last offset is the largest 64-bit value, where adding even one byte would
  // overflow, so the bounds check must not depend on that sum.
  struct Step {
    std::int64_t offset;
    std::size_t size;
    const char* reply;
    std::uintmax_t file_size;
  } steps[] = {
      {0, 10, "ok", 10},
      {10, 5, "ok", 15},
      {3, 2, "ok", 15},               // rewrite inside the file
      {16, 1, "bad offset", 15},      // past the end: would leave a hole
      {0, 4, "ok", 4},                // offset 0 replaces the content
      {-1, 1, "bad offset", 4},
      {kMaxStagedBytes, 1, "bad offset", 4},
      {std::numeric_limits<std::int64_t>::max(), 1, "bad offset", 4},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.offset);
    EXPECT_EQ(failure_text(call(s, "mstage", encode_stage("s1", st.offset, Bytes(st.size, 1)))), st.reply);
    EXPECT_EQ(std::filesystem::file_size(file), st.file_size);
  }
  for (const char* id : {"../escape", "a/b", "", "x.y"})
    EXPECT_EQ(failure_text(call(s, "mstage", encode_stage(id, 0, Bytes(1, 1)))), "bad staged id") << id;
  // From inside mirror-staging the id "../escape" would name a file right here in the data folder,
  // so this is the place to look for it.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "escape"));
  state_of(s);
  EXPECT_FALSE(std::filesystem::exists(file));  // mstate empties the staging folder
}

TEST(Mstage, TheStagingFolderAsAWholeIsCapped) {
  DataDir dir;
  MirrorStore s(dir.path);
  // mstate leaves an empty staging folder behind. It has to run before the filler is put there,
  // both because the folder must exist and because a later call would delete the filler.
  state_of(s);
  auto staging = dir.path / "mirror-staging";
  // A file that takes nearly the whole cap without the disk space: the cap counts lengths.
  const std::int64_t room = 2 << 20;
  std::ofstream(staging / "filler").close();
  std::filesystem::resize_file(staging / "filler", static_cast<std::uintmax_t>(kMaxStagingBytes - room));
  const std::string full(kStagingFull);
  // The steps share the folder. The filler leaves 2 MiB; "new" takes exactly that, so one more
  // byte is refused in either file. Sending "new" again from offset 0 passes because its old
  // length is not counted on top of the new one. Cutting the filler to 10 bytes then frees nearly
  // the whole cap, and 1 MiB fits.
  struct Step {
    const char* what;
    const char* id;
    std::int64_t offset;
    std::int64_t size;
    std::string reply;
  } steps[] = {
      {"a chunk that fills the folder exactly", "new", 0, room, "ok"},
      {"one byte more in another file", "other", 0, 1, full},
      {"growing a file past the cap", "new", room, 1, full},
      {"rewriting inside a file", "new", 0, room, "ok"},
      {"replacing the big file from offset 0 with a small one", "filler", 0, 10, "ok"},
      {"then there is room again", "other", 0, 1 << 20, "ok"},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    Bytes chunk(static_cast<std::size_t>(st.size), 1);
    EXPECT_EQ(failure_text(call(s, "mstage", encode_stage(st.id, st.offset, chunk))), st.reply);
  }
  // The refused extra byte did not reach the file, and the rewrite left it at the same length.
  EXPECT_EQ(std::filesystem::file_size(staging / "new"), static_cast<std::uintmax_t>(room));
}

TEST(Mstate, IgnoresABodyAndEmptiesTheStagingFolder) {
  DataDir dir;
  MirrorStore s(dir.path);
  call(s, "mstage", encode_stage("left-over", 0, Bytes(10, 1)));
  auto st = read_store_state_reply(call(s, "mstate", Bytes{1, 2, 3, 0xff}));
  // Staging a file does not count as a batch, so the store still has no id and stands at 0.
  EXPECT_EQ(std::get<StoreState>(st), (StoreState{std::nullopt, 0}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "mirror-staging"));
}

TEST(FullCopy, McbeginTwiceDiscardsTheFirstCopy) {
  DataDir dir;
  MirrorStore s(dir.path);
  call(s, "mstage", encode_stage("before-copy", 0, Bytes(10, 1)));
  call(s, "mcbegin", encode_copy_begin(kStoreA));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "mirror-staging" / "before-copy"));
  // Batches for a copy carry 0 and 0 here; the seq the store ends up with is given by mccommit, 7
  // in this test.
  call(s, "mcapply", batch_body(kStoreA, 0, 0, {meta_put("first", "1")}));
  EXPECT_EQ(failure_text(call(s, "mcbegin", encode_copy_begin(kStoreB))), "ok");
  // The second mcbegin gave the open copy to kStoreB, so a late batch meant for the discarded copy
  // is refused instead of being mixed into the new one.
  EXPECT_EQ(failure_text(call(s, "mcapply", batch_body(kStoreA, 0, 0, {meta_put("x", "1")}))), "foreign store");
  EXPECT_EQ(failure_text(call(s, "mcapply", batch_body(kStoreB, 0, 0, {meta_put("second", "2")}))), "ok");
  auto st = read_store_state_reply(call(s, "mccommit", encode_copy_commit(kStoreB, 7)));
  EXPECT_EQ(std::get<StoreState>(st), (StoreState{kStoreB, 7}));
  // The same MirrorStore object reads the swapped-in file after the commit. "first" went only into
  // the discarded copy and must not show up.
  EXPECT_EQ(meta_of(s, "first"), "<none>");
  EXPECT_EQ(meta_of(s, "second"), "2");
}

TEST(FullCopy, WithoutACopyThereIsNothingToApplyOrCommit) {
  DataDir dir;
  MirrorStore s(dir.path);
  EXPECT_EQ(failure_text(call(s, "mcapply", batch_body(kStoreA, 0, 0, {}))), "no copy open");
  EXPECT_EQ(failure_text(call(s, "mccommit", encode_copy_commit(kStoreA, 1))), "no copy open");
  // Four bytes are too few for a commit request. The body is checked before the question of an
  // open copy, otherwise this would answer "no copy open" as well.
  EXPECT_EQ(failure_text(call(s, "mccommit", Bytes{0, 0, 0, 0})), "short payload");
}

TEST(FullCopy, CommitWithAWrongIdStaysCommittable) {
  DataDir dir;
  MirrorStore s(dir.path);
  call(s, "mapply", batch_body(kStoreB, 1, 1, {meta_put("old", "1")}));
  call(s, "mcbegin", encode_copy_begin(kStoreA));
  call(s, "mcapply", batch_body(kStoreA, 0, 0, {meta_put("new", "1"), update_put("d", 1, {1})}));
  // The id is compared with the one given to mcbegin. kStoreB is the id of the live store, and
  // still it is refused, because the copy belongs to kStoreA.
  EXPECT_EQ(failure_text(call(s, "mccommit", encode_copy_commit(kStoreB, 5))), "foreign store");
  // The live store is untouched, and asking for its state does not drop the open copy: the commit
  // that follows succeeds without another mcbegin.
  EXPECT_EQ(state_of(s), (StoreState{kStoreB, 1}));
  auto st = read_store_state_reply(call(s, "mccommit", encode_copy_commit(kStoreA, 5)));
  EXPECT_EQ(std::get<StoreState>(st), (StoreState{kStoreA, 5}));
  EXPECT_EQ(state_of(s), (StoreState{kStoreA, 5}));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "norvane-mirror.copy.sqlite3"));
  // The swap replaces the whole store and merges nothing, so rows that only the old store had are
  // gone.
  EXPECT_EQ(meta_of(s, "old"), "<none>");
  EXPECT_EQ(count_rows(s.store.get(), "doc_update"), 1);
  // The swapped-in store goes on taking batches after the committed seq.
  EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, 6, 6, {meta_put("after", "1")}))), "ok");
}

TEST(FullCopy, ATornCopyIsCleanedByTheNextMcbegin) {
  DataDir dir;
  auto copy = dir.path / "norvane-mirror.copy.sqlite3";
  std::filesystem::create_directories(dir.path);
  {
    std::ofstream(copy) << "torn garbage";
    std::ofstream(path_with_suffix(copy, "-wal")) << "more garbage";
    std::ofstream(path_with_suffix(copy, "-journal")) << "x";
  }
  MirrorStore s(dir.path);
  EXPECT_EQ(failure_text(call(s, "mcbegin", encode_copy_begin(kStoreA))), "ok");
  // SQLite pairs a database with its -journal and -wal files by name, so leftovers would be taken
  // as part of the fresh copy. They have to go along with the torn file itself.
  EXPECT_FALSE(std::filesystem::exists(path_with_suffix(copy, "-journal")));
  // A copy that received no batch can be committed too; the store then takes its id and seq from
  // the copy requests alone.
  EXPECT_EQ(failure_text(call(s, "mccommit", encode_copy_commit(kStoreA, 2))), "ok");
  EXPECT_EQ(state_of(s), (StoreState{kStoreA, 2}));
}

TEST(FullCopy, ABusyStoreCheckpointAbortsTheSwapAndKeepsBothFiles) {
  DataDir dir;
  MirrorStore s(dir.path);
  call(s, "mapply", batch_body(kStoreB, 1, 1, {meta_put("old", "1")}));
  call(s, "mcbegin", encode_copy_begin(kStoreA));
  // A reader in the middle of a read transaction keeps the checkpoint from finishing.
  sqlite3* reader = nullptr;
  sqlite3_open_v2((dir.path / kStoreFileName).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
  // A plain BEGIN takes no snapshot yet. The read transaction starts with the first step of the
  // SELECT below, and leaving that statement unfinished keeps it open.
  exec(reader, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(reader, "SELECT * FROM meta", -1, &st, nullptr);
  sqlite3_step(st);
  // Written after the reader took its snapshot, so the log now holds changes the reader must not
  // see, and the checkpoint cannot be completed while it is there.
  call(s, "mapply", batch_body(kStoreB, 2, 2, {meta_put("committed-after-reader", "1")}));
  auto e = reply_failure(call(s, "mccommit", encode_copy_commit(kStoreA, 3)));
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (MirrorError{SQLITE_BUSY, "database is locked", -1}));
  // The statement goes first, since an unfinished one keeps the read transaction alive and
  // sqlite3_close refuses a connection that still has statements.
  sqlite3_finalize(st);
  exec(reader, "COMMIT");
  sqlite3_close(reader);
  EXPECT_EQ(state_of(s), (StoreState{kStoreB, 2}));
  EXPECT_EQ(meta_of(s, "committed-after-reader"), "1");
  // The aborted swap left the copy in place, so repeating the same commit is enough once the
  // reader has gone.
  EXPECT_EQ(failure_text(call(s, "mccommit", encode_copy_commit(kStoreA, 3))), "ok");
}

TEST(FullCopy, TheSwapWaitsWhileTheSmokeReaderHoldsTheStoreFiles) {
  DataDir dir;
  MirrorStore s(dir.path);
  call(s, "mcbegin", encode_copy_begin(kStoreA));
  // Must be released before commit.get(), which would otherwise wait forever. The checks in
  // between are EXPECT and not ASSERT for the same reason: an early return would destroy the
  // future first, and its destructor waits for the commit while this lock is still held.
  std::unique_lock reader(store_files_mutex());
  auto commit = std::async(std::launch::async, [&] { return call(s, "mccommit", encode_copy_commit(kStoreA, 1)); });
  EXPECT_EQ(commit.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "norvane-mirror.copy.sqlite3"));
  reader.unlock();
  EXPECT_EQ(failure_text(commit.get()), "ok");
}

TEST(HandleMirrorOp, NamesOutsideTheSevenAreNotServed) {
  DataDir dir;
  MirrorStore s(dir.path);
  // Names must match in full and in case. An unknown name gives no value at all, not an error
  // reply, so the caller can tell it from a failed operation.
  for (const char* op : {"MSTATE", "mstate/", "", "open"}) EXPECT_FALSE(handle_mirror_op(s, op, {}).has_value()) << op;
}

TEST(HandleMirrorOp, AStoreThatCannotBeOpenedAnswersItsErrorAndIsRetried) {
  DataDir dir;
  std::filesystem::create_directories(dir.path / kStoreFileName);  // a folder where the file should be
  MirrorStore s(dir.path);
  // Creating the MirrorStore did not fail; the store is opened by the first operation, which
  // reports the error. The failure is not remembered, so the same object works once the folder is
  // out of the way.
  auto e = reply_failure(call(s, "mstate"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, SQLITE_CANTOPEN);
  std::filesystem::remove(dir.path / kStoreFileName);
  EXPECT_EQ(state_of(s), (StoreState{std::nullopt, 0}));
}

// Random batches, replays, gaps and failing batches against a model of what must be kept; the store's rows must
// always equal the model's, and a rebuild from the accepted batches alone gives the same rows.
TEST(MapplyOracle, RandomTrafficKeepsExactlyTheAcceptedBatches) {
  DataDir dir;
  MirrorStore s(dir.path);
  std::mt19937 rng(7);
  std::map<std::string, std::string> model;
  std::int64_t seq = 0;
  std::vector<Bytes> accepted;
  for (int round = 0; round < 400; ++round) {
    int kind = static_cast<int>(rng() % 10);
    std::vector<MirrorStatement> sts;
    // Holds the last write to each key, as the batch itself would leave it when a key occurs
    // twice. An empty string stands for a delete, which cannot be mistaken for a put because those
    // values are printed numbers.
    std::map<std::string, std::string> writes;
    int n = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      std::string key = "k" + std::to_string(rng() % 30);
      std::string value = std::to_string(rng());
      if (rng() % 4 == 0) {
        sts.push_back({"DELETE FROM meta WHERE key = ?", {Text{key}}});
        writes[key] = "";
      } else {
        sts.push_back(meta_put(key, value));
        writes[key] = value;
      }
    }
    std::int64_t len = 1 + static_cast<std::int64_t>(rng() % 3);
    if (kind == 0 && !accepted.empty()) {  // replay of an earlier batch
      // The replayed batch may be much older than the newest one. Neither seq nor the model
      // changes, so old values written over newer ones would show up in the final comparison. With
      // nothing accepted yet, this round sends a normal batch instead.
      EXPECT_EQ(failure_text(call(s, "mapply", accepted[rng() % accepted.size()])), "ok");
    } else if (kind == 1) {  // a gap
      // Starting at seq + 2 leaves seq + 1 missing. rfind with position 0 returns 0 only when the
      // text begins with "gap".
      EXPECT_EQ(failure_text(call(s, "mapply", batch_body(kStoreA, seq + 2, seq + 2 + len, sts))).rfind("gap", 0), 0u);
    } else if (kind == 2) {  // a batch whose last statement fails
      // Appended last, so the random statements before it have already run and must be undone. The
      // model is left alone, and seq too, so the next good batch reuses the same number.
      sts.push_back({"INSERT INTO meta (key, value) VALUES (?, NULL)", {Text{"nullvalue"}}});
      EXPECT_NE(failure_text(call(s, "mapply", batch_body(kStoreA, seq + 1, seq + len, sts))), "ok");
    } else {
      auto body = batch_body(kStoreA, seq + 1, seq + len, sts);
      ASSERT_EQ(failure_text(call(s, "mapply", body)), "ok");
      accepted.push_back(body);
      seq += len;
      for (auto& [k, v] : writes) {
        if (v.empty()) model.erase(k);
        else model[k] = v;
      }
    }
  }
  auto rows_of = [](MirrorStore& st) {
    std::map<std::string, std::string> out;
    sqlite3_stmt* q = nullptr;
    // The store writes schema_version itself, so the model knows nothing of it.
    sqlite3_prepare_v2(st.store.get(), "SELECT key, value FROM meta WHERE key != 'schema_version'", -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW)
      out[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
    sqlite3_finalize(q);
    return out;
  };
  EXPECT_EQ(rows_of(s), model);
  EXPECT_EQ(state_of(s).seq, seq);
  DataDir rebuild_dir;
  MirrorStore rebuild(rebuild_dir.path);
  // Accepted batches adjoin each other, since seq moved only when one was accepted. Played in
  // order on an empty store they therefore meet no gap.
  for (const auto& body : accepted) ASSERT_EQ(failure_text(call(rebuild, "mapply", body)), "ok");
  EXPECT_EQ(rows_of(rebuild), model);
}

}  // namespace
}  // namespace norvane::mirror
