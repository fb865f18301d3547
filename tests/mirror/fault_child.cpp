// A child process for the fault tests: it works on a store until it is killed, or kills itself at a named step.
//
//   mirror_fault_child apply-loop <dir>          applies batch after batch forever, printing each committed seq
//   mirror_fault_child commit <dir> <step>       old store, full copy, mccommit; SIGKILL at <step> ("none": never)
//   mirror_fault_child torn-copy <dir>           SIGKILL in the middle of an mcapply
//   mirror_fault_child direct-loop <dir>         direct-session transactions forever, printing each answered one
//   mirror_fault_child smoke <dir> <report>      runs the smoke thread, which ends the process
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "mirror/operations.h"
#include "mirror/smoke.h"

using namespace norvane::mirror;

namespace {

const std::string kOld = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kNew = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

Bytes batch(const std::string& store, std::int64_t first, std::int64_t last, std::vector<MirrorStatement> sts) {
  return encode_batch(MirrorBatch{store, first, last, std::move(sts), {}});
}

MirrorStatement update(std::int64_t seq, std::size_t size) {
  return {"INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)",
          {Text{"d"}, seq, Blob{Bytes(size, static_cast<std::uint8_t>(seq))}, std::int64_t{0}}};
}

MirrorStatement last(std::int64_t seq) {
  return {"INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", {Text{"last"}, Text{std::to_string(seq)}}};
}

bool ok(const std::optional<Bytes>& reply) { return reply && !reply->empty() && (*reply)[0] == 0; }

int apply_loop(const std::string& dir) {
  MirrorStore s(dir);
  auto state = read_store_state_reply(*handle_op(s, "mstate", {}));
  std::int64_t seq = std::get<StoreState>(state).seq;
  for (;;) {
    ++seq;
    // Sizes vary so that batches cross WAL pages and checkpoints at different points.
    std::size_t size = 100 + static_cast<std::size_t>(seq * 7919 % 20000);
    if (!ok(handle_op(s, "mapply", batch(kNew, seq, seq, {update(seq, size), last(seq)})))) return 2;
    std::printf("%lld\n", static_cast<long long>(seq));
    std::fflush(stdout);
  }
}

int direct_loop(const std::string& dir) {
  MirrorStore s(dir);
  auto open = handle_op(s, "open", {});
  if (!ok(open)) return 2;
  Reader r{std::span<const std::uint8_t>(*open).subspan(1)};
  std::string session;
  r.read_text(session);
  auto rows = read_rows_reply(*handle_op(
      s, "rows", encode_direct_single(session, {false, {"SELECT COALESCE(MAX(seq), 0) FROM doc_update", {}}})));
  std::int64_t seq = std::get<std::int64_t>(std::get<Rows>(rows).rows.at(0).at(0));
  for (;;) {
    ++seq;
    std::size_t size = 100 + static_cast<std::size_t>(seq * 7919 % 20000);
    // As the worker sends a transaction: BEGIN queued with its statements, COMMIT ending the batch.
    std::vector<DirectStatement> sts = {{false, {"BEGIN IMMEDIATE", {}}}, {true, update(seq, size)},
                                        {true, last(seq)}, {false, {"COMMIT", {}}}};
    if (!ok(handle_op(s, "batch", encode_direct_batch(session, sts)))) return 3;
    std::printf("%lld\n", static_cast<long long>(seq));
    std::fflush(stdout);
  }
}

int commit(const std::string& dir, const std::string& step) {
  MirrorStore s(dir);
  for (std::int64_t seq = 1; seq <= 3; ++seq)
    if (!ok(handle_op(s, "mapply", batch(kOld, seq, seq, {update(seq, 5000), last(seq)})))) return 2;
  if (!ok(handle_op(s, "mcbegin", encode_copy_begin(kNew)))) return 3;
  std::vector<MirrorStatement> rows;
  for (std::int64_t seq = 1; seq <= 9; ++seq) rows.push_back(update(seq, 3000));
  rows.push_back(last(9));
  if (!ok(handle_op(s, "mcapply", batch(kNew, 0, 0, rows)))) return 4;
  set_fault_hook([step](std::string_view at) {
    if (at == step) std::raise(SIGKILL);
  });
  if (!ok(handle_op(s, "mccommit", encode_copy_commit(kNew, 9)))) return 5;
  return 0;
}

int torn_copy(const std::string& dir) {
  MirrorStore s(dir);
  if (!ok(handle_op(s, "mapply", batch(kOld, 1, 1, {update(1, 100), last(1)})))) return 2;
  if (!ok(handle_op(s, "mcbegin", encode_copy_begin(kNew)))) return 3;
  std::vector<MirrorStatement> rows;
  for (std::int64_t seq = 1; seq <= 50; ++seq) rows.push_back(update(seq, 50000));
  if (!ok(handle_op(s, "mcapply", batch(kNew, 0, 0, rows)))) return 4;
  int count = 0;
  set_fault_hook([&count](std::string_view at) {
    if (at == "apply:statement" && ++count == 30) std::raise(SIGKILL);
  });
  std::vector<MirrorStatement> more;
  for (std::int64_t seq = 51; seq <= 100; ++seq) more.push_back(update(seq, 50000));
  handle_op(s, "mcapply", batch(kNew, 0, 0, more));
  return 5;
}

int smoke(const std::string& dir, const std::string& report) {
  auto log = std::make_shared<norvane::SmokeLog>();
  log->record_op("mapply");
  norvane::start_smoke_thread(dir, report, log);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  std::string mode = argv[1];
  if (mode == "apply-loop") return apply_loop(argv[2]);
  if (mode == "commit" && argc >= 4) return commit(argv[2], argv[3]);
  if (mode == "torn-copy") return torn_copy(argv[2]);
  if (mode == "direct-loop") return direct_loop(argv[2]);
  if (mode == "smoke" && argc >= 4) return smoke(argv[2], argv[3]);
  return 64;
}
