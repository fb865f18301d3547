// The operations the SQL thread serves: the seven mirror operations and the four of a direct session.
//
// Mirror: mstate, mread, mstage, mapply, mcbegin, mcapply, mccommit keep a copy of the web side's database, batch
// by batch, and can replace it wholesale with a full copy. Direct: open, run, rows, batch let the data worker use
// the store as its own database when its webview cannot keep one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirror/codec.h"
#include "mirror/read_cancel.h"
#include "mirror/store.h"

namespace norvane::mirror {

// Largest value a staged file may grow to: the sealed blob limit of the local store.
inline constexpr std::int64_t kMaxStagedBytes = kMaxValueBytes;
// All staged files together; a chunk that would pass it is refused with kStagingFull.
inline constexpr std::int64_t kMaxStagingBytes = 1ll << 30;
inline constexpr std::string_view kStagingFull = "staging folder full";
// One statement text of a direct session: far above the longest the worker writes (under 1 KiB).
inline constexpr std::size_t kMaxStatementText = 65536;
inline constexpr std::string_view kStatementTooLong = "statement too long";
// The values of one direct `rows` answer: room for a few values at the store's cap.
inline constexpr std::size_t kMaxRowsReply = 256u << 20;
inline constexpr std::string_view kResultTooLarge = "result too large";
// A `query` whose reading statements give rows of different widths: one reply has one width.
inline constexpr std::string_view kColumnsDiffer = "result columns differ";

// A direct session's bookkeeping; all sessions share the store connection.
struct DirectSessions {
  std::vector<std::string> ids;          // live sessions, oldest first
  std::optional<std::string> txn_owner;  // session whose transaction is open across requests
  bool deleted = false;                  // a DELETE ran since the last checkpoint after one
};

// Owned by the SQL thread alone. Dropping it closes the store, then the copy.
struct MirrorStore {
  explicit MirrorStore(std::filesystem::path data_dir);
  ~MirrorStore();
  MirrorStore(const MirrorStore&) = delete;
  MirrorStore& operator=(const MirrorStore&) = delete;

  std::filesystem::path store_path() const { return data_dir / kStoreFileName; }
  std::filesystem::path copy_path() const { return data_dir / kCopyFileName; }
  std::filesystem::path staging_dir() const { return data_dir / kStagingDirName; }

  std::filesystem::path data_dir;
  Connection store;
  Connection copy;
  DirectSessions sessions;
  // Set when the program is ending: whatever runs on the store's connections is interrupted.
  const std::atomic<bool>* stopping = nullptr;
  // The endpoint's cancellable reads; null when nothing can cancel them.
  ReadCancels* cancels = nullptr;
};

std::span<const std::string_view> mirror_ops();
std::span<const std::string_view> direct_ops();

// Reply bytes, or nothing for a name that is not one of the seven (the SQL thread answers "internal error").
std::optional<Bytes> handle_mirror_op(MirrorStore& store, std::string_view op, std::span<const std::uint8_t> body);
std::optional<Bytes> handle_direct_op(MirrorStore& store, std::string_view op, std::span<const std::uint8_t> body);
// Both of the above.
std::optional<Bytes> handle_op(MirrorStore& store, std::string_view op, std::span<const std::uint8_t> body);
void close_store(MirrorStore& store);
// Opens the store file when it is not open; the open's error otherwise.
std::optional<MirrorError> ensure_store_open(MirrorStore& store);

// Applies a decoded batch on a connection in one transaction, moving mirror_state to (store id, new_seq).
std::optional<MirrorError> apply_batch(Connection& conn, const MirrorBatch& batch, std::int64_t new_seq,
                                       const std::filesystem::path& staging_dir);

// Random bytes from the system as lower-case hex; throws when the system has none.
std::string random_hex(std::size_t bytes);

}  // namespace norvane::mirror
