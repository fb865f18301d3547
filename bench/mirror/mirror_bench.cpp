// Figures for the mirror store, each beside bare SQLite doing the same statements in one transaction, in the same
// run, on the same disk: no codec, no statement check, no thread hop. The ratio is what our layer costs.
//
//   mirror_bench <scratch folder>
//   NORVANE_BENCH_ENTRIES  1 KiB entries for mapply and the direct path (default 20000)
//   NORVANE_BENCH_COPY_MB  size of the full copy in MB (default 1024)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "mirror/endpoint.h"
#include "mirror/operations.h"

using namespace norvane::mirror;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Passed to the endpoint at start and repeated in each request that Endpoint::call builds, so the
// two must stay the same.
const std::string kOrigin = "norvane://app";
const std::string kStore = "0123456789abcdef0123456789abcdef";

// An unset variable and an empty one both give the fallback.
long env_or(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Owns one running endpoint for the length of a block. Each timed block reads its clock before
// this object is destroyed, so shutting down is not part of any figure.
struct Endpoint {
  std::shared_ptr<MirrorEndpoint> endpoint;
  Endpoint(const fs::path& dir, EndpointMode mode) : endpoint(MirrorEndpoint::start(dir, kOrigin, nullptr, mode)) {}
  // The files are touched next: wait for the SQL thread to close them.
  ~Endpoint() {
    endpoint->stop();
    endpoint->ended().wait();
  }

  // Turns the callback interface into a blocking call: the future holds the caller until the
  // response arrives, so requests go out strictly one after another. Success needs status 200 and
  // a first body byte of 0; anything else ends the whole benchmark. The returned body still
  // carries that leading byte, so a caller that decodes it must skip it.
  Bytes call(const std::string& op, Bytes body) {
    SchemeRequest r;
    r.method = "POST";
    r.path = "/" + op;
    r.origin = kOrigin;
    r.headers = {{"x-qb-secret", endpoint->connection().secret}};
    r.body = std::move(body);
    std::promise<SchemeResponse> p;
    endpoint->mirror_serve_request(std::move(r), [&](SchemeResponse res) { p.set_value(std::move(res)); });
    auto res = p.get_future().get();
    if (res.status != 200 || res.body.empty() || res.body[0] != 0) {
      std::fprintf(stderr, "%s failed (status %d)\n", op.c_str(), res.status);
      std::exit(1);
    }
    return res.body;
  }
};

// Bare SQLite with the store's own settings and schema, for the baselines.
struct Bare {
  Connection conn;
  explicit Bare(const fs::path& dir, const char* name = "bare.sqlite3") {
    auto r = open_mirror_database(dir, dir / name);
    conn = std::move(std::get<Connection>(r));
  }
  // The handle stays owned by conn, so it must not be used after this Bare is gone.
  sqlite3* db() const { return conn.get(); }
};

// Shared by the baseline and by entry(), so both sides run the same SQL text.
const char* kInsert = "INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)";

// Binds, steps and resets a statement that the caller has prepared and will finalize. It opens no
// transaction itself: the caller's BEGIN and COMMIT decide how many rows share one, and without
// them SQLite commits each insert on its own.
void bare_insert(sqlite3* db, sqlite3_stmt* st, std::int64_t seq, const Bytes& data) {
  sqlite3_bind_text(st, 1, "ws:w:page:p", -1, SQLITE_STATIC);
  sqlite3_bind_int64(st, 2, seq);
  // SQLITE_STATIC means SQLite takes no copy, so data must stay alive and unchanged until the step
  // is done.
  sqlite3_bind_blob(st, 3, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
  sqlite3_bind_int64(st, 4, 1766300000000);
  if (sqlite3_step(st) != SQLITE_DONE) {
    std::fprintf(stderr, "bare insert failed: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  // Without the reset, the next call could not bind new values to the same statement.
  sqlite3_reset(st);
}

// The values follow the order of the placeholders in kInsert, and the name and time match those in
// bare_insert, so both sides write the same row for a given seq.
MirrorStatement entry(std::int64_t seq, const Bytes& data) {
  return {kInsert, {Text{"ws:w:page:p"}, seq, Blob{data}, std::int64_t{1766300000000}}};
}

// An odd count gives a true middle value: with 3 runs, index 3 / 2 = 1 is the second of the sorted
// times.
constexpr int kRepeats = 3;

// The benchmark functions fill both fields with elapsed seconds; they become rates only when
// printed.
struct Pair {
  double ours, base;
};

// Runs alternate ours and the baseline; the median of each damps the noise of a shared machine.
template <class F>
Pair median_of(int n, F run) {
  std::vector<double> ours, base;
  for (int i = 0; i < n; ++i) {
    auto p = run();
    ours.push_back(p.ours);
    base.push_back(p.base);
  }
  // The two lists are sorted separately, so the medians returned may come from different runs.
  std::sort(ours.begin(), ours.end());
  std::sort(base.begin(), base.end());
  return {ours[n / 2], base[n / 2]};
}

// Expects rates, where higher is better, so base / ours says how many times slower our side is: 50
// against 100 prints 2.00. A baseline of zero prints 0.00.
void line(const char* what, double ours, double base, const char* unit, const std::string& extra = "") {
  std::printf("%-38s %12.1f %-10s baseline %12.1f %-10s ratio %.2f%s\n", what, ours, unit, base, unit,
              base > 0 ? base / ours : 0.0, extra.c_str());
}

// 1 KiB entries, one statement each, cut into batches of about 1 MiB as the client does.
Pair bench_mapply_once(const fs::path& root, long entries) {
  const Bytes data(1024, 0x5a);
  // 1000 entries of 1024 bytes make 1,024,000 bytes of data for each batch.
  const long per_batch = 1000;
  double ours, base;
  {
    auto dir = root / "mapply";
    // Each repeat numbers its entries from 1 again, so it has to start with an empty folder.
    fs::remove_all(dir);
    Endpoint e(dir, EndpointMode::mirror);
    e.call("mstate", {});
    // The client encodes; what is timed is our side: the hop, decoding, the check and the apply.
    std::vector<Bytes> bodies;
    for (long first = 1; first <= entries; first += per_batch) {
      // The last batch may be short: 2500 entries give 1 to 1000, 1001 to 2000 and 2001 to 2500.
      long last = std::min(entries, first + per_batch - 1);
      MirrorBatch b{kStore, first, last, {}, {}};
      for (long s = first; s <= last; ++s) b.statements.push_back(entry(s, data));
      bodies.push_back(encode_batch(b));
    }
    auto t = Clock::now();
    // Each body is moved into its request, so the list can be sent only once.
    for (auto& body : bodies) e.call("mapply", std::move(body));
    ours = seconds_since(t);
  }
  {
    fs::remove_all(root / "mapply-bare");
    Bare bare(root / "mapply-bare");
    sqlite3_stmt* st = nullptr;
    // Prepared once before the clock starts and reused for each row, so the baseline does not pay
    // for parsing the SQL again.
    sqlite3_prepare_v2(bare.db(), kInsert, -1, &st, nullptr);
    auto t = Clock::now();
    // Same batch limits as above, so the baseline commits as often as our side applies a batch.
    for (long first = 1; first <= entries; first += per_batch) {
      long last = std::min(entries, first + per_batch - 1);
      exec(bare.db(), "BEGIN IMMEDIATE");
      for (long s = first; s <= last; ++s) bare_insert(bare.db(), st, s, data);
      exec(bare.db(), "COMMIT");
    }
    base = seconds_since(t);
    sqlite3_finalize(st);
  }
  return {ours, base};
}

void bench_mapply(const fs::path& root, long entries) {
  auto [ours, base] = median_of(kRepeats, [&] { return bench_mapply_once(root, entries); });
  // Decimal megabytes: 20000 entries come to 20.48 MB.
  double mb = entries * 1024.0 / 1e6;
  std::printf("mapply: %ld entries of 1 KiB in batches of 1000 (median of %d runs)\n", entries, kRepeats);
  line("  entries per second", entries / ours, entries / base, "entries/s");
  line("  throughput", mb / ours, mb / base, "MB/s");
}

// One 50 MiB value: staged in 1 MiB chunks, then named by a batch.
Pair bench_staged_once(const fs::path& root) {
  // 52,428,800 bytes cut into chunks of 1,048,576 give exactly 50 chunks.
  const std::size_t size = 50u << 20, chunk = 1u << 20;
  Bytes value(size);
  // Keeps bits 24 to 31 of the product, so the bytes vary instead of repeating one value: i = 1
  // gives 158 and i = 2 gives 60.
  for (std::size_t i = 0; i < size; ++i) value[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  double ours, base;
  {
    fs::remove_all(root / "staged");
    Endpoint e(root / "staged", EndpointMode::mirror);
    e.call("mstate", {});
    // All chunks are encoded before the clock starts. Each one carries its byte offset in the
    // value, and they are sent in rising order from 0.
    std::vector<Bytes> chunks;
    for (std::size_t off = 0; off < size; off += chunk)
      chunks.push_back(encode_stage("big-1", static_cast<std::int64_t>(off),
                                    std::span(value).subspan(off, std::min(chunk, size - off))));
    auto t = Clock::now();
    for (auto& c : chunks) e.call("mstage", std::move(c));
    // The statement holds no data, only the id the chunks were staged under. That id must match
    // the one given to encode_stage, and it is listed again in the batch's last field.
    MirrorBatch b{kStore, 1, 1, {{kInsert, {Text{"blob"}, std::int64_t{1}, Staged{"big-1"}, std::int64_t{0}}}}, {"big-1"}};
    e.call("mapply", encode_batch(b));
    // Covers 50 mstage calls and the one mapply that uses them.
    ours = seconds_since(t);
  }
  {
    fs::remove_all(root / "staged-bare");
    Bare bare(root / "staged-bare");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(bare.db(), kInsert, -1, &st, nullptr);
    auto t = Clock::now();
    exec(bare.db(), "BEGIN IMMEDIATE");
    // The baseline binds the whole value in a single insert, with no chunks.
    bare_insert(bare.db(), st, 1, value);
    exec(bare.db(), "COMMIT");
    base = seconds_since(t);
    sqlite3_finalize(st);
  }
  return {ours, base};
}

void bench_staged(const fs::path& root) {
  auto [ours, base] = median_of(kRepeats, [&] { return bench_staged_once(root); });
  double mb = (50u << 20) / 1e6;
  std::printf("staged blob: one value of 50 MiB in 1 MiB chunks (median of %d runs)\n", kRepeats);
  line("  throughput", mb / ours, mb / base, "MB/s");
}

// A full copy: mcbegin, 1 MiB mcapply batches of 64 KiB rows, mccommit (checkpoints, fsyncs and the swap).
void bench_copy(const fs::path& root, long megabytes) {
  const std::size_t row = 64u << 10;
  // Rounds down to whole rows: 1024 MB gives 1,024,000,000 / 65,536 = 15,625 rows, while 1 MB
  // gives 15 rows, a little under the size asked for.
  const long rows = megabytes * 1000000L / static_cast<long>(row);
  const long per_batch = 16;
  Bytes data(row, 0x33);
  double ours, base;
  {
    Endpoint e(root / "copy", EndpointMode::mirror);
    e.call("mstate", {});
    auto t = Clock::now();
    e.call("mcbegin", encode_copy_begin(kStore));
    for (long first = 1; first <= rows; first += per_batch) {
      MirrorBatch b{kStore, 0, 0, {}, {}};
      // The second condition ends the last batch early: 15,625 rows fill 976 batches of 16 and
      // leave 9 rows for the last.
      for (long s = first; s < first + per_batch && s <= rows; ++s) b.statements.push_back(entry(s, data));
      // Batches are built and encoded one at a time, so the whole copy is never held in memory.
      // Unlike in bench_mapply_once, building and encoding therefore count in our time.
      e.call("mcapply", encode_batch(b));
    }
    e.call("mccommit", encode_copy_commit(kStore, 1));
    ours = seconds_since(t);
  }
  fs::remove_all(root / "copy");  // keep the disk use to one store at a time
  {
    auto dir = root / "copy-bare";
    // Started before the database is opened, so creating the file and its schema counts in the
    // baseline.
    auto t = Clock::now();
    {
      Bare bare(dir, "copy.sqlite3");
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(bare.db(), kInsert, -1, &st, nullptr);
      exec(bare.db(), "BEGIN IMMEDIATE");
      for (long s = 1; s <= rows; ++s) bare_insert(bare.db(), st, s, data);
      exec(bare.db(), "COMMIT");
      sqlite3_finalize(st);
      // Run while the connection is still open and after the commit, as the counterpart of the
      // checkpoint in mccommit.
      checkpoint_truncate(bare.db());
    }
    // Stands for the swap at the end of a copy. The inner block has ended by now, so bare is
    // destroyed before its file is renamed.
    fs::rename(dir / "copy.sqlite3", dir / "store.sqlite3");
    base = seconds_since(t);
    fs::remove_all(dir);
  }
  // Worked out from the rows really written, not from the size asked for, because the row count
  // was rounded down.
  double mb = rows * static_cast<double>(row) / 1e6;
  std::printf("full copy: %.0f MB in %ld rows of 64 KiB (NORVANE_BENCH_COPY_MB, default 1024)\n", mb, rows);
  line("  throughput", mb / ours, mb / base, "MB/s", "  (ours " + std::to_string(ours) + " s)");
}

// The direct session: each write as the worker sends it, one batch of BEGIN, the statement and COMMIT; and single
// statements with run.
struct DirectTimes {
  // Total seconds for all the transactions of one run, ours and the baseline's, for explicit
  // transactions and for single autocommitted inserts.
  double ours_batch, ours_run, base_txn, base_auto;
};

// Times four loops of the same length, two on each side. Within a side both loops write to the
// same database, the second with seq numbers that follow the first's.
DirectTimes bench_direct_once(const fs::path& root, long transactions) {
  const Bytes data(1024, 0x42);
  double ours_batch, ours_run, base_txn, base_auto;
  fs::remove_all(root / "direct");
  fs::remove_all(root / "direct-bare");
  {
    Endpoint e(root / "direct", EndpointMode::direct);
    Bytes open = e.call("open", {});
    // Skips the status byte that call() has already checked; the session text comes next. The
    // reader works on a view of open, which must outlive it.
    Reader r{std::span<const std::uint8_t>(open).subspan(1)};
    std::string session;
    r.read_text(session);
    auto t = Clock::now();
    for (long i = 1; i <= transactions; ++i) {
      // Built and encoded inside the timed loop, so each transaction costs one encoding and one
      // request.
      std::vector<DirectStatement> sts = {{false, {"BEGIN IMMEDIATE", {}}}, {true, entry(i, data)},
                                          {false, {"COMMIT", {}}}};
      e.call("batch", encode_direct_batch(session, sts));
    }
    ours_batch = seconds_since(t);
    t = Clock::now();
    // Numbers go on after the first loop's so that no row is written twice: with 5000
    // transactions, batch uses 1 to 5000 and run uses 5001 to 10000.
    for (long i = 1; i <= transactions; ++i)
      e.call("run", encode_direct_single(session, {true, entry(transactions + i, data)}));
    ours_run = seconds_since(t);
  }
  {
    Bare bare(root / "direct-bare");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(bare.db(), kInsert, -1, &st, nullptr);
    auto t = Clock::now();
    for (long i = 1; i <= transactions; ++i) {
      exec(bare.db(), "BEGIN IMMEDIATE");
      bare_insert(bare.db(), st, i, data);
      exec(bare.db(), "COMMIT");
    }
    base_txn = seconds_since(t);
    t = Clock::now();
    // No BEGIN is open here, so SQLite commits each insert by itself, which is what run is
    // compared with.
    for (long i = 1; i <= transactions; ++i) bare_insert(bare.db(), st, transactions + i, data);
    base_auto = seconds_since(t);
    sqlite3_finalize(st);
  }
  return {ours_batch, ours_run, base_txn, base_auto};
}

void bench_direct(const fs::path& root, long entries) {
  // The default of 20000 entries gives 5000 transactions in each loop.
  long transactions = entries / 4;
  std::vector<DirectTimes> runs;
  for (int i = 0; i < kRepeats; ++i) runs.push_back(bench_direct_once(root, transactions));
  // Takes a pointer to a member, so one lambda can serve all four times. Each field is sorted on
  // its own, and its median may come from a different run than another's.
  auto med = [&](double DirectTimes::*field) {
    std::vector<double> v;
    for (auto& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("direct session: %ld one-row transactions of 1 KiB (median of %d runs)\n", transactions, kRepeats);
  line("  batch (BEGIN, insert, COMMIT)", transactions / med(&DirectTimes::ours_batch),
       transactions / med(&DirectTimes::base_txn), "txn/s");
  line("  run (one insert, autocommit)", transactions / med(&DirectTimes::ours_run),
       transactions / med(&DirectTimes::base_auto), "stmt/s");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mirror_bench <scratch folder>\n");
    return 64;
  }
  fs::path root = argv[1];
  // Deletes everything under the given path before the first benchmark, and again at the end, so
  // the argument must name a folder whose contents can be lost.
  fs::remove_all(root);
  fs::create_directories(root);
  long entries = env_or("NORVANE_BENCH_ENTRIES", 20000);
  long copy_mb = env_or("NORVANE_BENCH_COPY_MB", 1024);
  std::printf("%-38s %23s %32s\n", "", "ours (codec, check, SQL thread)", "bare SQLite, same statements");
  bench_mapply(root, entries);
  bench_staged(root);
  bench_direct(root, entries);
  bench_copy(root, copy_mb);
  fs::remove_all(root);
  return 0;
}
