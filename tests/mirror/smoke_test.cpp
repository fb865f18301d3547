// The smoke self-test's native side: the switch, the poll on fabricated store files, the report and its exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "mirror/smoke.h"
#include "support.h"

namespace norvane {
namespace {

using namespace mirror::testing;
using namespace std::chrono_literals;

// The second value is the quiet time a pass has to wait for and the third the time limit, as the
// elapsed times checked below show: at least 200 ms for a pass and 800 ms for a timeout.
const SmokeTiming kFast{20ms, 200ms, 800ms};

TEST(SmokeSwitch, OnlyTheFirstExactSmokeWithAPathCounts) {
  // The first exact "--smoke" decides alone. If its value is empty the result is no path, even
  // when a later one has a value. Whatever follows it is taken as the path, so a second "--smoke"
  // can itself be the value.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> path;
  } cases[] = {
      {{"norvane", "--smoke", "/tmp/r.json"}, "/tmp/r.json"},
      {{"norvane", "--smoke", "a.json", "--smoke", "b.json"}, "a.json"},
      {{"norvane", "--smoke", "", "--smoke", "b.json"}, std::nullopt},
      {{"norvane", "--smoke"}, std::nullopt},
      {{"norvane", "--SMOKE", "r.json"}, std::nullopt},
      {{"norvane", "--smoke=r.json"}, std::nullopt},
      {{"norvane", "-smoke", "r.json"}, std::nullopt},
      {{"norvane"}, std::nullopt},
      {{}, std::nullopt},
      {{"--smoke", "r.json"}, "r.json"},  // the program's own name is walked too
      {{"norvane", "x", "--smoke", "--smoke"}, "--smoke"},
      {{"norvane", "--smoke", "r.json", "extra"}, "r.json"},
  };
  for (const auto& c : cases) {
    auto got = smoke_report_path(c.args);
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.path);
  }
}

TEST(SmokeLog, KeepsEachOperationOnceInByteOrder) {
  SmokeLog log;
  for (const char* op : {"mstate", "mapply", "mcapply", "mapply", "mstate", "batch", "open"}) log.record_op(op);
  // Seven calls leave five names, sorted and not in order of arrival. The log does not filter:
  // "batch" and "open" are kept like the mirror operations.
  EXPECT_EQ(log.snapshot().ops, (std::vector<std::string>{"batch", "mapply", "mcapply", "mstate", "open"}));
  EXPECT_LT(log.snapshot().since_last, 1s);
}

// A store file as the SQL thread leaves it, with a chosen mirror state and rows.
void fabricate(const std::filesystem::path& dir, std::optional<std::string> id, std::int64_t seq, int updates) {
  mirror::MirrorStore s(dir);
  call(s, "mstate");
  std::vector<mirror::MirrorStatement> sts;
  for (int i = 0; i < updates; ++i) sts.push_back(update_put("d", i + 1, {1}));
  // The rows go in through a real batch, which sets the id and seq on its own. The chosen state
  // therefore has to be written after it.
  call(s, "mapply", batch_body(kStoreA, 1, 1, sts));
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s.store.get(), "UPDATE mirror_state SET store_id = ?, seq = ?", -1, &st, nullptr);
  // An empty string is bound as empty text, while no id leaves the parameter NULL. The tests below
  // depend on that difference.
  if (id) sqlite3_bind_text(st, 1, id->c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, seq);
  sqlite3_step(st);
  sqlite3_finalize(st);
}

TEST(SmokePoll, PassesOnceTheStoreHasAnIdAndTrafficIsQuiet) {
  DataDir dir;
  fabricate(dir.path, kStoreA, 4, 3);
  SmokeLog log;
  log.record_op("mapply");
  auto r = smoke_poll(log, dir.path, kFast);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.store_id, kStoreA);
  EXPECT_EQ(r.seq, 4);
  EXPECT_EQ(r.rows.doc_update, 3);
  // No test row went into meta; the one counted is the store's own schema_version.
  EXPECT_EQ(r.rows.meta, 1);
  EXPECT_EQ(r.ops, std::vector<std::string>{"mapply"});
  // The operation was recorded just before the poll began, so the 200 ms of quiet had to pass
  // first.
  EXPECT_GE(r.elapsed_ms, 200u);
  EXPECT_FALSE(r.error);
}

TEST(SmokePoll, AnEmptyTextIdCountsAsPresent) {
  DataDir dir;
  fabricate(dir.path, std::string(), 0, 0);
  SmokeLog log;
  // Only a NULL id counts as missing.
  EXPECT_TRUE(smoke_poll(log, dir.path, kFast).ok);
}

TEST(SmokePoll, ANullStoreIdNeverPassesAndReportsTheLastPoll) {
  DataDir dir;
  fabricate(dir.path, std::nullopt, 2, 2);
  SmokeLog log;
  auto r = smoke_poll(log, dir.path, kFast);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.store_id, std::nullopt);
  EXPECT_EQ(r.seq, 2);
  EXPECT_EQ(r.rows.doc_update, 2);
  // The text is fixed and does not follow the timing passed in, which is 800 ms here. Seq and row
  // counts still come from the last poll.
  EXPECT_EQ(r.error, "timed out after 90 s");
  EXPECT_GE(r.elapsed_ms, 800u);
}

TEST(SmokePoll, NoStoreFileGivesNullsAndZeros) {
  DataDir dir;
  SmokeLog log;
  log.record_op("mstate");
  auto r = smoke_poll(log, dir.path, kFast);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.store_id, std::nullopt);
  EXPECT_EQ(r.seq, std::nullopt);
  // Counts are not negative, so a sum of 0 means that all four are 0.
  EXPECT_EQ(r.rows.doc_update + r.rows.doc_snapshot + r.rows.blob + r.rows.meta, 0);
  EXPECT_EQ(r.ops, std::vector<std::string>{"mstate"});
  EXPECT_FALSE(std::filesystem::exists(dir.path / "norvane-mirror.sqlite3"));  // read-only, never created
}

TEST(SmokePoll, ATableMissingFailsThePollSilently) {
  DataDir dir;
  fabricate(dir.path, kStoreA, 1, 0);
  sqlite3* db = nullptr;
  sqlite3_open((dir.path / "norvane-mirror.sqlite3").c_str(), &db);
  // The id and seq could still be read, but one failed count discards everything that poll found,
  // so the report shows neither.
  mirror::exec(db, "DROP TABLE blob");
  sqlite3_close(db);
  SmokeLog log;
  auto r = smoke_poll(log, dir.path, kFast);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.store_id, std::nullopt);
  EXPECT_EQ(r.seq, std::nullopt);
}

TEST(SmokePoll, SteadyTrafficHoldsItBackUntilItStops) {
  DataDir dir;
  fabricate(dir.path, kStoreA, 1, 0);
  SmokeLog log;
  std::atomic<bool> busy{true};
  // Records every 20 ms, far more often than the 1000 ms of quiet asked for below. The log is
  // written here while smoke_poll reads it on another thread, so it has to allow both at once.
  std::thread traffic([&] {
    while (busy) {
      log.record_op("mapply");
      std::this_thread::sleep_for(20ms);
    }
  });
  // The limit of 60 s leaves ample time for the quiet period after the traffic stops, so the
  // result is a pass and not a timeout.
  auto result = std::async(std::launch::async, [&] { return smoke_poll(log, dir.path, SmokeTiming{20ms, 1000ms, 60s}); });
  EXPECT_EQ(result.wait_for(600ms), std::future_status::timeout);
  busy = false;
  traffic.join();
  auto r = result.get();
  EXPECT_TRUE(r.ok);
}

SmokeReport sample(bool ok) {
  SmokeReport r;
  r.ok = ok;
  r.ops = {"mapply", "mstate"};
  // Contains a double quote so that the report has something to escape.
  r.store_id = "ab\"c";
  r.seq = 7;
  // In the order doc_update, doc_snapshot, blob, meta.
  r.rows = {3, 1, 0, 2};
  r.elapsed_ms = 3250;
  if (!ok) r.error = "timed out after 90 s";
  return r;
}

TEST(SmokeReport, HasItsKeysInOrderAndTwoSpaceIndentation) {
  EXPECT_EQ(smoke_report_json(sample(true)),
            "{\n"
            "  \"ok\": true,\n"
            "  \"ops\": [\n"
            "    \"mapply\",\n"
            "    \"mstate\"\n"
            "  ],\n"
            "  \"storeId\": \"ab\\\"c\",\n"
            "  \"seq\": 7,\n"
            "  \"rows\": {\n"
            "    \"doc_update\": 3,\n"
            "    \"doc_snapshot\": 1,\n"
            "    \"blob\": 0,\n"
            "    \"meta\": 2\n"
            "  },\n"
            "  \"elapsedMs\": 3250,\n"
            "  \"error\": null\n"
            "}");
  // A report with nothing filled in: absent values are written as null, not left out, and the
  // empty list stays on one line.
  SmokeReport empty;
  empty.error = "timed out after 90 s";
  EXPECT_EQ(smoke_report_json(empty),
            "{\n  \"ok\": false,\n  \"ops\": [],\n  \"storeId\": null,\n  \"seq\": null,\n  \"rows\": {\n"
            "    \"doc_update\": 0,\n    \"doc_snapshot\": 0,\n    \"blob\": 0,\n    \"meta\": 0\n  },\n"
            "  \"elapsedMs\": 0,\n  \"error\": \"timed out after 90 s\"\n}");
}

TEST(SmokeReport, TextThatCannotBeSerialisedBecomesAnEmptyObject) {
  auto r = sample(true);
  // These two bytes are not valid UTF-8, which JSON text requires. The report must then become
  // "{}" instead of letting an exception out.
  r.store_id = std::string("\xFF\xFE");
  EXPECT_EQ(smoke_report_json(r), "{}");
}

TEST(SmokeReport, ExitCodeIsZeroOnlyWhenPassedAndWritten) {
  DataDir dir;
  // Code 0 needs both a passed run and a written file. A failed run still writes its report, which
  // is where the reason can be read. A missing parent folder is not created, so that case counts
  // as not written.
  struct Case {
    std::filesystem::path path;
    bool ok;
    int code;
    bool written;
  } cases[] = {
      {dir.path / "r.json", true, 0, true},
      {dir.path / "failed.json", false, 1, true},
      {dir.path / "missing" / "r.json", true, 1, false},
      {dir.path, true, 1, false},  // a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(smoke_write_report(c.path, sample(c.ok)), c.code);
    EXPECT_EQ(std::filesystem::is_regular_file(c.path), c.written);
  }
  std::ifstream in(dir.path / "r.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, smoke_report_json(sample(true)));
  // A second write replaces the contents.
  {
    std::ofstream(dir.path / "r.json") << std::string(5000, 'x');
  }
  smoke_write_report(dir.path / "r.json", sample(true));
  // The old content was longer than the report, so a write that did not truncate the file would
  // leave a tail of x behind and show in the size.
  EXPECT_EQ(std::filesystem::file_size(dir.path / "r.json"), text.size());
}

}  // namespace
}  // namespace norvane
