// Faults with real processes: a child is killed (by us, or by itself at a named step) and the store is checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "support.h"

namespace norvane::mirror {
namespace {

using namespace testing;

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;

  static Child spawn(std::vector<std::string> args) {
    args.insert(args.begin(), NORVANE_FAULT_CHILD);
    auto spawned = spawn_reading_stdout(std::move(args));
    return Child{spawned.pid, spawned.out};
  }

  // Waits for the child to end; returns its exit code, or 128 + signal.
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out) ::fclose(out);
    out = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::optional<long long> next_seq() {
    char line[64];
    if (!std::fgets(line, sizeof line, out)) return std::nullopt;
    return std::atoll(line);
  }

  // Reads `count` committed sequence numbers, kills the child, then drains what it printed before it died (it runs
  // ahead of our reading); `reported` ends as the last one read. False when the child stopped before `count`.
  bool kill_after(int count, long long& reported) {
    for (int i = 0; i < count; ++i) {
      auto seq = next_seq();
      if (!seq) return false;
      reported = *seq;
    }
    ::kill(pid, SIGKILL);
    while (auto seq = next_seq()) reported = *seq;
    return true;
  }
};

std::string integrity(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

std::int64_t scalar(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  std::int64_t v = -1;
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// The store holds exactly the batches 1..seq: one update row each with the right bytes, and "last" = seq.
void expect_exactly_batches_up_to_seq(MirrorStore& s) {
  auto state = state_of(s);
  sqlite3* db = s.store.get();
  EXPECT_EQ(integrity(db), "ok");
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM doc_update"), state.seq);
  EXPECT_EQ(scalar(db, "SELECT COALESCE(MAX(seq), 0) FROM doc_update"), state.seq);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM doc_update WHERE length(data) != 100 + seq * 7919 % 20000 "
                       "OR substr(hex(data), 1, 2) != printf('%02X', seq % 256)"),
            0);
  if (state.seq > 0) {
    EXPECT_EQ(scalar(db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'last'"), state.seq);
  }
}

TEST(MirrorFaults, AChildKilledWhileApplyingLeavesExactlyTheCommittedBatches) {
  DataDir dir;
  long long reported = 0;
  for (int round = 0; round < 6; ++round) {
    auto child = Child::spawn({"apply-loop", dir.path.string()});
    // Let it commit a varying number of batches before the kill, so kills land at different points.
    ASSERT_TRUE(child.kill_after(20 + round * 37, reported)) << "the child stopped early";
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    MirrorStore s(dir.path);
    // Every batch the child reported as committed is there; maybe one more that committed before it could print.
    auto seq = state_of(s).seq;
    EXPECT_GE(seq, reported);
    EXPECT_LE(seq, reported + 1);
    expect_exactly_batches_up_to_seq(s);
  }
}

TEST(MirrorFaults, ADirectSessionKilledMidStreamKeepsEveryAnsweredTransaction) {
  DataDir dir;
  long long reported = 0;
  for (int round = 0; round < 4; ++round) {
    auto child = Child::spawn({"direct-loop", dir.path.string()});
    ASSERT_TRUE(child.kill_after(30 + round * 41, reported)) << "the child stopped early";
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    MirrorStore s(dir.path);
    state_of(s);  // opens the store
    sqlite3* db = s.store.get();
    EXPECT_EQ(integrity(db), "ok");
    auto rows = scalar(db, "SELECT COUNT(*) FROM doc_update");
    EXPECT_GE(rows, reported);
    EXPECT_LE(rows, reported + 1);
    EXPECT_EQ(scalar(db, "SELECT MAX(seq) FROM doc_update"), rows);
    EXPECT_EQ(scalar(db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'last'"), rows);
  }
}

struct Outcome {
  std::optional<std::string> id;
  std::int64_t seq;
  std::int64_t updates;
  std::int64_t update_bytes;
};

TEST(MirrorFaults, AKillAtEachStepOfMccommitLeavesWhollyTheOldOrWhollyTheNewStore) {
  const Outcome old_store{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 3, 3, 15000};
  const Outcome new_store{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 9, 9, 27000};
  struct Step {
    const char* name;
    std::optional<bool> is_new;  // nothing: either is sound
  } steps[] = {
      {"mccommit:copy-checkpointed", false}, {"mccommit:store-checkpointed", false},
      {"mccommit:copy-closed", false},       {"mccommit:store-closed", false},
      {"mccommit:companions-removed", false}, {"mccommit:renamed", true},
      {"mccommit:folder-synced", true},      {"none", true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    DataDir dir;
    auto child = Child::spawn({"commit", dir.path.string(), step.name});
    int code = child.wait();
    EXPECT_EQ(code, std::string(step.name) == "none" ? 0 : 128 + SIGKILL);
    MirrorStore s(dir.path);
    auto state = state_of(s);
    sqlite3* db = s.store.get();
    EXPECT_EQ(integrity(db), "ok");
    Outcome got{state.store_id, state.seq, scalar(db, "SELECT COUNT(*) FROM doc_update"),
                scalar(db, "SELECT SUM(length(data)) FROM doc_update")};
    const Outcome& want = step.is_new.value() ? new_store : old_store;
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.seq, want.seq);
    EXPECT_EQ(got.updates, want.updates);
    EXPECT_EQ(got.update_bytes, want.update_bytes);
    EXPECT_EQ(scalar(db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'last'"), want.seq);
    // Whatever was left behind, the next full copy starts clean and commits.
    EXPECT_EQ(failure_text(call(s, "mcbegin", encode_copy_begin(kStoreA))), "ok");
    EXPECT_EQ(failure_text(call(s, "mccommit", encode_copy_commit(kStoreA, 20))), "ok");
    EXPECT_EQ(state_of(s), (StoreState{kStoreA, 20}));
  }
}

TEST(MirrorFaults, ATornCopyIsCleanedByTheNextMcbeginAndTheStoreIsUntouched) {
  DataDir dir;
  auto child = Child::spawn({"torn-copy", dir.path.string()});
  EXPECT_EQ(child.wait(), 128 + SIGKILL);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "norvane-mirror.copy.sqlite3"));
  MirrorStore s(dir.path);
  EXPECT_EQ(state_of(s), (StoreState{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 1}));
  EXPECT_EQ(failure_text(call(s, "mcbegin", encode_copy_begin(kStoreA))), "ok");
  EXPECT_EQ(failure_text(call(s, "mcapply", batch_body(kStoreA, 0, 0, {meta_put("fresh", "1")}))), "ok");
  EXPECT_EQ(failure_text(call(s, "mccommit", encode_copy_commit(kStoreA, 4))), "ok");
  EXPECT_EQ(count_rows(s.store.get(), "doc_update"), 0);  // nothing of the torn copy survived
  EXPECT_EQ(count_rows(s.store.get(), "meta WHERE key = 'fresh'"), 1);
}

TEST(SmokeThread, EndsTheProcessWithTheReportsExitCode) {
  DataDir dir;
  {
    MirrorStore s(dir.path);
    call(s, "mapply", batch_body(kStoreA, 1, 2, {meta_put("mirror_store", "\"a\"")}));
  }
  auto report = dir.path / "report.json";
  auto passed = Child::spawn({"smoke", dir.path.string(), report.string()});
  EXPECT_EQ(passed.wait(), 0);
  std::ifstream in(report);
  auto j = nlohmann::json::parse(in);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["storeId"], kStoreA);
  EXPECT_EQ(j["seq"], 2);
  EXPECT_EQ(j["rows"]["meta"], 2);
  EXPECT_EQ(j["ops"], nlohmann::json::array({"mapply"}));
  EXPECT_GE(j["elapsedMs"].get<int>(), 3000);

  auto unwritable = Child::spawn({"smoke", dir.path.string(), (dir.path / "no" / "such" / "r.json").string()});
  EXPECT_EQ(unwritable.wait(), 1);
}

}  // namespace
}  // namespace norvane::mirror
