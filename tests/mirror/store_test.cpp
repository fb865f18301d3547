// Store files: opening, migrations, schema version, the script splitter, defensive settings.
#include <gtest/gtest.h>

#include <fstream>

#include "mirror/check.h"
#include "mirror/store.h"
#include "support.h"

namespace norvane::mirror {
namespace {

using namespace testing;

// Records a test failure and hands back an empty Connection when the open fails, so a test that
// goes on to use the connection should check it with ASSERT_TRUE first.
Connection open_ok(const std::filesystem::path& dir) {
  auto r = open_mirror_database(dir, dir / kStoreFileName);
  if (auto e = std::get_if<MirrorError>(&r)) {
    ADD_FAILURE() << e->message;
    return {};
  }
  // std::get yields a reference into the local variant, so the move is what passes ownership of
  // the connection to the caller.
  return std::move(std::get<Connection>(r));
}

std::string meta_value(sqlite3* db, const char* key) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = ?", -1, &st, nullptr);
  // SQLITE_STATIC makes SQLite keep the pointer without copying. That holds here because the
  // statement is finalized before key can go away.
  sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
  std::string out = "<none>";
  // The text belongs to the statement, so it is copied into out before sqlite3_finalize frees it.
  if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

// Taken from the end of the list, so the tests that compare against it need no change when a
// migration is added. With versions 1 to 7 it gives "7".
std::string last_version() { return std::to_string(migrations().back().version); }

std::vector<std::string> schema_names(sqlite3* db) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  // sqlite_master holds indexes as well as tables, so both kinds of name come back. The filter
  // leaves out SQLite's own entries, such as the automatic indexes behind primary keys, and the
  // ordering lets callers compare with a fixed list.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name", -1, &st,
                     nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

TEST(MirrorStoreFiles, ANewFileGetsEveryMigrationAndAnEmptyMirrorState) {
  DataDir dir;
  // Neither a nor b exists yet, so the open has to create the whole chain of folders before SQLite
  // can create the file.
  auto nested = dir.path / "a" / "b";
  auto conn = open_ok(nested);
  ASSERT_TRUE(conn);
  EXPECT_EQ(meta_value(conn.get(), "schema_version"), last_version());
  auto state = read_mirror_state(conn.get());
  EXPECT_EQ(std::get<StoreState>(state), (StoreState{std::nullopt, 0}));
  // The list is in the sorted order that schema_names returns. The search_fts_ names are the
  // shadow tables SQLite's full-text module creates along with search_fts, so they appear without
  // a statement of their own.
  std::vector<std::string> expected = {"blob", "doc_snapshot", "doc_update", "meta", "mirror_state", "page_link",
                                       "page_link_target", "request_key", "search_fts", "search_fts_config", "search_fts_content",
                                       "search_fts_data", "search_fts_docsize", "search_fts_idx", "search_state",
                                       "search_state_database"};
  // Migration 4 rebuilds search_state, which drops migration 3's search_state_workspace with the old table.
  EXPECT_EQ(schema_names(conn.get()), expected);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(conn.get(), "PRAGMA journal_mode", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
}

TEST(MirrorStoreFiles, TheEmbeddedMigrationsAreTheWebSidesFilesByteForByte) {
  auto list = migrations();
  // A new migration means raising this count and adding the file of the same number on the web
  // side.
  ASSERT_EQ(list.size(), 7u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.sql", static_cast<int>(i + 1));
    // Binary mode keeps line endings untouched, which a byte comparison needs. A file that cannot
    // be opened reads as empty text, so it shows up below as a mismatch under its name.
    std::ifstream in(std::string(NORVANE_VECTORS_DIR) + "/../../web/src/store/migrations/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(list[i].version, static_cast<int>(i + 1));
    EXPECT_EQ(list[i].sql, text) << name;
  }
}

TEST(MirrorStoreFiles, AFileAtTheLastVersionRunsNothingAndKeepsItsState) {
  // The inner block closes the first connection, so the second open works from what was stored in
  // the file. The values 'x' and 9 differ from the fresh state of no id and 0, so a migration that
  // ran again and reset the row would be noticed.
  DataDir dir;
  {
    auto conn = open_ok(dir.path);
    exec(conn.get(), "UPDATE mirror_state SET store_id = 'x', seq = 9");
  }
  auto conn = open_ok(dir.path);
  EXPECT_EQ(std::get<StoreState>(read_mirror_state(conn.get())), (StoreState{"x", 9}));
}

TEST(MirrorStoreFiles, SchemaVersionIsReadTrimmedAndStrictly) {
  // One leading plus is accepted, and Unicode blanks such as U+00A0 and U+3000 are trimmed like
  // spaces. Empty text counts as version 0, yet text of blanks alone is an error. Twenty nines
  // exceed the 64-bit range and must be refused, not wrapped. The literal is split before the 4
  // because a hex escape would otherwise take that digit in.
  struct Case {
    const char* stored;
    std::optional<std::int64_t> version;  // nothing: "bad schema_version"
  } cases[] = {{" 4 ", 4},  {"4", 4},     {"+4", 4},          {"\xC2\xA0" "4\xE3\x80\x80", 4},
               {"", 0},     {"x", {}},    {"+", {}},          {"   ", {}},
               {"4.0", {}}, {"--4", {}},  {"99999999999999999999", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    DataDir dir;
    // A plain SQLite handle with a hand-made meta table lets the reader see the stored text as it
    // is, with no migration or open check in between.
    sqlite3* db = nullptr;
    sqlite3_open((dir.path / "v.sqlite3").c_str(), &db);
    exec(db, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO meta VALUES ('schema_version', ?)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, c.stored, -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_finalize(st);
    auto v = read_schema_version(db);
    if (c.version) {
      ASSERT_FALSE(std::holds_alternative<MirrorError>(v)) << std::get<MirrorError>(v).message;
      EXPECT_EQ(std::get<std::int64_t>(v), *c.version);
    } else {
      ASSERT_TRUE(std::holds_alternative<MirrorError>(v));
      EXPECT_EQ(std::get<MirrorError>(v), mirror_error("bad schema_version"));
    }
    sqlite3_close(db);
  }
}

TEST(MirrorStoreFiles, AVersionStoredAsAnIntegerReadsAsItsDigits) {
  DataDir dir;
  sqlite3* db = nullptr;
  sqlite3_open((dir.path / "v.sqlite3").c_str(), &db);
  // The value column has no declared type, so SQLite keeps 5 as an integer. In a TEXT column it
  // would be turned into '5' on insert, and the test would cover nothing new.
  exec(db, "CREATE TABLE meta (key TEXT PRIMARY KEY, value)");
  exec(db, "INSERT INTO meta VALUES ('schema_version', 5)");
  EXPECT_EQ(std::get<std::int64_t>(read_schema_version(db)), 5);
  // As text this is "5.5", which fails the same strict rule as "4.0". NULL, set next, reads as 0
  // just like empty text.
  exec(db, "UPDATE meta SET value = 5.5");
  EXPECT_TRUE(std::holds_alternative<MirrorError>(read_schema_version(db)));
  exec(db, "UPDATE meta SET value = NULL");
  EXPECT_EQ(std::get<std::int64_t>(read_schema_version(db)), 0);
  sqlite3_close(db);
}

TEST(MirrorStoreFiles, AStoreAtVersionFourGetsTheLaterMigrations) {
  DataDir dir;
  auto file = dir.path / kStoreFileName;
  {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // Indexes 0 to 3 are versions 1 to 4. Each script is split first and its pieces run one by
    // one, so a failure names the statement that caused it.
    for (int v = 0; v < 4; ++v) {
      for (const auto& piece : split_sql_script(migrations()[v].sql)) ASSERT_FALSE(exec(db, piece)) << piece;
    }
    // The blanks around the 4 carry the trimming rule into a full open: the store must count as
    // version 4 and go on from migration 5.
    exec(db, "INSERT INTO meta VALUES ('schema_version', ' 4 ')");
    exec(db, "INSERT INTO search_state (page_id, workspace_id, indexed_seq, title) VALUES ('p', 'w', 3, 'T')");
    sqlite3_close(db);
  }
  auto conn = open_ok(dir.path);
  EXPECT_EQ(meta_value(conn.get(), "schema_version"), last_version());
  // The row was written before the later migrations ran and named no database_id, so it must
  // survive them and read NULL there. The condition can ride along because count_rows pastes its
  // argument after FROM.
  EXPECT_EQ(count_rows(conn.get(), "search_state WHERE title = 'T' AND database_id IS NULL"), 1);
}

TEST(MirrorStoreFiles, BadSchemaVersionEndsTheOpen) {
  DataDir dir;
  {
    auto conn = open_ok(dir.path);
    // An unreadable version must stop the open. Taking it for 0 would run the migrations from the
    // start over tables that already exist.
    exec(conn.get(), "UPDATE meta SET value = 'x' WHERE key = 'schema_version'");
  }
  auto r = open_mirror_database(dir.path, dir.path / kStoreFileName);
  ASSERT_TRUE(std::holds_alternative<MirrorError>(r));
  EXPECT_EQ(std::get<MirrorError>(r).message, "bad schema_version");
}

TEST(MirrorStoreFiles, TablesWithoutMetaOpenAsADamagedStoreNotAsANewOne) {
  struct Case {
    const char* what;
    const char* damage;  // run on a complete store, or on an empty file when it starts with CREATE
    bool damaged;
  };
  const Case cases[] = {
      {"meta dropped from a complete store", "DROP TABLE meta", true},
      {"meta renamed away", "ALTER TABLE meta RENAME TO old_meta", true},
      {"only some other table", "CREATE TABLE other (x)", true},
      {"an empty file", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir dir;
    auto file = dir.path / kStoreFileName;
    // Damage that starts with CREATE, or no damage at all, begins without a store. The DROP and
    // ALTER cases need a complete one first.
    bool fresh = std::string_view(c.damage).starts_with("CREATE") || !*c.damage;
    // The returned connection is a temporary and closes at the end of this statement, before the
    // plain handle below opens the same file.
    if (!fresh) open_ok(dir.path);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    if (*c.damage) ASSERT_FALSE(exec(db, c.damage).has_value());
    sqlite3_close(db);
    // The second attempt shows that the first left the file as it was. If a refused open created a
    // meta table on its way, the next one could take the store for a sound one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = open_mirror_database(dir.path, file);
      if (c.damaged) {
        ASSERT_TRUE(std::holds_alternative<MirrorError>(r));
        EXPECT_EQ(std::get<MirrorError>(r), (MirrorError{1, std::string(kDamagedStore), -1}));
      } else {
        ASSERT_TRUE(std::holds_alternative<Connection>(r));
        EXPECT_EQ(meta_value(std::get<Connection>(r).get(), "schema_version"), last_version());
      }
    }
  }
}

TEST(MirrorStoreFiles, AMigrationThatFailsHalfWayKeepsTheEarlierOnesAndIsRetried) {
  DataDir dir;
  auto file = dir.path / kStoreFileName;
  {
    // Migration 6 creates page_link; a table of that name makes it fail after its first statement would run.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // Versions 1 to 5 are put in place by hand, so the open has only 6 and 7 left to run and meets
    // the clash in the first of them.
    for (int v = 0; v < 5; ++v)
      for (const auto& piece : split_sql_script(migrations()[v].sql)) exec(db, piece);
    exec(db, "INSERT INTO meta VALUES ('schema_version', '5')");
    exec(db, "CREATE TABLE page_link (x)");
    sqlite3_close(db);
  }
  auto r = open_mirror_database(dir.path, file);
  ASSERT_TRUE(std::holds_alternative<MirrorError>(r));
  EXPECT_EQ(std::get<MirrorError>(r), (MirrorError{1, "table page_link already exists", -1}));
  {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The failed migration must not count: the version stays at 5, which is what makes the next
    // open start again at 6.
    EXPECT_EQ(meta_value(db, "schema_version"), "5");
    // With the clashing table gone, the retry can create page_link itself and run through to the
    // last version.
    exec(db, "DROP TABLE page_link");
    sqlite3_close(db);
  }
  auto conn = open_ok(dir.path);
  EXPECT_EQ(meta_value(conn.get(), "schema_version"), last_version());
}

// A piece keeps its text exactly, including the blank after the previous semicolon, so "A; B;"
// gives "A" and " B". Pieces holding nothing but blanks and closed comments are dropped. An open
// quote or open comment runs to the end of the script, and the semicolons inside it do not split.
TEST(MigrationSplitter, SplitsOnlyOnBareSemicolons) {
  struct Case {
    const char* script;
    std::vector<std::string> pieces;
  } cases[] = {
      {"A; B;", {"A", " B"}},
      {"A 'x;y' B; C", {"A 'x;y' B", " C"}},
      {"A \"x;y\"; C", {"A \"x;y\"", " C"}},
      {"A `x;y`; C", {"A `x;y`", " C"}},
      {"A [x;y]; C", {"A [x;y]", " C"}},
      {"A 'it''s;' B", {"A 'it''s;' B"}},
      {"A -- c;d\n B; C", {"A -- c;d\n B", " C"}},
      {"A /* c;d */ B; C", {"A /* c;d */ B", " C"}},
      {"A;\n-- trailing comment\n/* another */\n", {"A"}},
      {"-- only a comment;\n", {}},
      {"A; /* unclosed ; ", {"A", " /* unclosed ; "}},  // an unclosed comment is not a comment match
      {"A 'unclosed ; ", {"A 'unclosed ; "}},
      {";;", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_sql_script(c.script), c.pieces) << c.script;
}

TEST(DefensiveConnection, RefusesSchemaWritesExtensionsAndAttachEvenToOurOwnCode) {
  DataDir dir;
  auto conn = open_ok(dir.path);
  sqlite3* db = conn.get();
  // Defensive mode: sqlite_master cannot be written even with writable_schema.
  exec(db, "PRAGMA writable_schema = ON");
  auto e = exec(db, "UPDATE sqlite_master SET sql = 'x' WHERE name = 'meta'");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, SQLITE_ERROR);
  // ATTACH would normally create a missing file, so the check that other.db does not exist shows
  // the refusal left nothing on disk.
  auto attach = exec(db, ("ATTACH '" + (dir.path / "other.db").string() + "' AS other").c_str());
  ASSERT_TRUE(attach);
  EXPECT_EQ(attach->code, SQLITE_AUTH);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "other.db"));
  auto ext = exec(db, "SELECT load_extension('/tmp/nothing')");
  ASSERT_TRUE(ext);
  // SQLite asks its authorizer while it compiles a statement, so the call is refused before the
  // path is ever tried.
  EXPECT_EQ(ext->message, "not authorized to use function: load_extension");
}

// Deleted plaintext (an encrypted page's plain copy after a lock) must not stay readable in free pages or the WAL.
TEST(MirrorStoreFiles, DeletedRowsLeaveNoBytesInTheFileOrTheLog) {
  DataDir dir;
  const std::string marker = "PLAINTEXT-MARKER-4f1c";
  {
    auto conn = open_ok(dir.path);
    ASSERT_TRUE(conn);
    std::string value;
    // The marker has 21 bytes, so the value has 4200. With SQLite's default page of 4096 bytes it
    // spills onto overflow pages, which the delete then has to clear too.
    for (int i = 0; i < 200; ++i) value += marker;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn.get(), "INSERT INTO meta (key, value) VALUES ('secret', ?)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    // Moves the row from the log into the main file, so the delete has to wipe bytes that really
    // reached it.
    ASSERT_FALSE(checkpoint_truncate(conn.get()));
    ASSERT_EQ(sqlite3_exec(conn.get(), "DELETE FROM meta WHERE key = 'secret'", nullptr, nullptr, nullptr), SQLITE_OK);
    // Carries the delete into the main file and empties the log, which could otherwise still hold
    // the old pages.
    ASSERT_FALSE(checkpoint_truncate(conn.get()));
    // Runs while the connection is open, because closing the last one normally removes the log and
    // would hide what it holds.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes.find(marker), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace norvane::mirror
