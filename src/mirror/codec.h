// The mirror's byte records: what the data worker and the SQL thread exchange over `qbsql`.
//
// Primitives, all multi-byte integers big-endian (two's complement where signed):
//   uint8    1 byte        status byte, value tag
//   int32    4 bytes       error code, statement index
//   uint32   4 bytes       lengths and counts; the top bit must be clear
//   int64    8 bytes       sequence numbers, row ids, offsets, integer values
//   float64  8 bytes       IEEE 754 double
//   text     4 + n bytes   uint32 length, then n bytes of UTF-8 (read leniently: bad sequences become U+FFFD)
//   bytes    4 + n bytes   uint32 length, then n raw bytes
//
// MirrorValue: uint8 tag, then 0 null | 1 int64 | 2 float64 | 3 text | 4 bytes | 5 text (a stage id, requests only).
// BindList:    uint32 count, then count MirrorValues.
// MirrorStatement: sql (text), then its BindList wrapped as bytes (block under 4 bytes: "short payload").
// MirrorBatch: store_id (text), first_seq (int64), last_seq (int64), count (uint32), count MirrorStatements.
// MreadRequest: table (text), after_rowid (int64), max_bytes (uint32).
// MstageRequest: stage_id (text), offset (int64), chunk (bytes).
// McbeginRequest: store_id (text).        MccommitRequest: store_id (text), seq (int64).
// Bytes after the last field of a request, and after the last value of a BindList block, are ignored.
//
// MirrorReply: uint8 status; 0 then the result, 1 then code (int32), message (text), index (int32).
//   MstateReply: store_id (text, empty when none), seq (int64).
//   MreadReply:  columns (uint32), rows (uint32), rows x columns MirrorValues (tags 0 to 4).
//
// Direct session records (the worker working on the native store itself):
//   statement record: uint8 has_params (1 when parameters were given, even none), sql (text), BindList.
//   open: empty body; reply 0, session_id (text), store_id (text).
//   run / rows: session_id (text), one statement record; run replies the status byte, rows an MreadReply.
//   batch: session_id (text), uint32 count, count statement records; reply the status byte.
//
// A reader refuses a length or count with its top bit set; the first failure ends decoding and nothing is applied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norvane::mirror {

using Bytes = std::vector<std::uint8_t>;

// An error answer: code 1 for our own failures, SQLite's primary result code for its own; index is the refused
// statement's position for "refused statement" and -1 otherwise.
struct MirrorError {
  std::int32_t code = 1;
  std::string message;
  std::int32_t index = -1;

  bool operator==(const MirrorError&) const = default;
};

inline MirrorError mirror_error(std::string message, std::int32_t index = -1) {
  return MirrorError{1, std::move(message), index};
}

// Decoder texts, shared by every reader so that tests and the web codec see the same words.
inline constexpr std::string_view kShortPayload = "short payload";
inline constexpr std::string_view kBadLength = "bad length";
inline constexpr std::string_view kBadCount = "bad count";
inline constexpr std::string_view kBadValueTag = "bad value tag";
inline constexpr std::string_view kBadStagedId = "bad staged id";
inline constexpr std::string_view kBadOffset = "bad offset";
inline constexpr std::string_view kRefusedStatement = "refused statement";

struct Null {
  bool operator==(const Null&) const = default;
};
struct Text {
  std::string value;
  bool operator==(const Text&) const = default;
};
struct Blob {
  Bytes value;
  bool operator==(const Blob&) const = default;
};
struct Staged {
  std::string id;
  bool operator==(const Staged&) const = default;
};

// One tagged value; the variant's order is the tag order 0 to 5.
using MirrorValue = std::variant<Null, std::int64_t, double, Text, Blob, Staged>;

template <class T>
using Decoded = std::variant<T, MirrorError>;

template <class T>
bool failed(const Decoded<T>& d) { return std::holds_alternative<MirrorError>(d); }

struct MirrorStatement {
  std::string sql;
  std::vector<MirrorValue> values;
  bool operator==(const MirrorStatement&) const = default;
};

struct MirrorBatch {
  std::string store_id;
  std::int64_t first_seq = 0;
  std::int64_t last_seq = 0;
  std::vector<MirrorStatement> statements;
  std::vector<std::string> staged_ids;  // every tag-5 id, in order of appearance
  bool operator==(const MirrorBatch&) const = default;
};

struct MreadRequest {
  std::string table;
  std::int64_t after_rowid = 0;
  std::uint32_t max_bytes = 0;
};

struct MstageRequest {
  std::string stage_id;
  std::int64_t offset = 0;
  Bytes chunk;
};

struct McommitRequest {
  std::string store_id;
  std::int64_t seq = 0;
};

// A statement of the direct session; has_params tells a call with parameters (even none) from one without.
struct DirectStatement {
  bool has_params = false;
  MirrorStatement statement;
};

struct DirectCall {
  std::string session_id;
  std::vector<DirectStatement> statements;  // one for run and rows
};

// Reads records from a byte slice; each reader advances only past what it read.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  std::optional<MirrorError> read_u8(std::uint8_t& out);
  std::optional<MirrorError> read_u32(std::uint32_t& out);  // counts: top bit set -> "bad count"
  std::optional<MirrorError> read_i64(std::int64_t& out);
  std::optional<MirrorError> read_f64(double& out);
  std::optional<MirrorError> read_bytes(Bytes& out);
  std::optional<MirrorError> read_text(std::string& out);
  std::optional<MirrorError> read_value(MirrorValue& out);
  std::optional<MirrorError> read_bind_list(std::vector<MirrorValue>& out);

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }

 private:
  std::optional<MirrorError> read_length(std::uint32_t& out);
  std::optional<MirrorError> take(std::size_t n, std::span<const std::uint8_t>& out);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

bool valid_stage_id(std::string_view id);

// Decodes a MirrorBatch, checking every statement as it is read (the statement check).
Decoded<MirrorBatch> decode_batch(std::span<const std::uint8_t> body);
Decoded<MreadRequest> decode_read(std::span<const std::uint8_t> body);
Decoded<MstageRequest> decode_stage(std::span<const std::uint8_t> body);
Decoded<std::string> decode_copy_begin(std::span<const std::uint8_t> body);
Decoded<McommitRequest> decode_copy_commit(std::span<const std::uint8_t> body);
Decoded<std::string> decode_session(std::span<const std::uint8_t> body);
// run and rows carry one statement record; batch carries a count of them.
Decoded<DirectCall> decode_direct_single(std::span<const std::uint8_t> body);
Decoded<DirectCall> decode_direct_batch(std::span<const std::uint8_t> body);

// Writers append to a growing buffer.
void put_u8(Bytes& out, std::uint8_t v);
void put_u32(Bytes& out, std::uint32_t v);
void put_i32(Bytes& out, std::int32_t v);
void put_i64(Bytes& out, std::int64_t v);
void put_f64(Bytes& out, double v);
void put_bytes(Bytes& out, std::span<const std::uint8_t> raw);
void put_text(Bytes& out, std::string_view text);  // length capped at 2147483647; used for byte strings too
void put_text(Bytes& out, std::span<const std::uint8_t> bytes);
void put_value(Bytes& out, const MirrorValue& value);
void put_bind_list(Bytes& out, const std::vector<MirrorValue>& values);

Bytes reply_ok();
Bytes reply_error(std::int32_t code, std::string_view message, std::int32_t index);
Bytes reply_error(const MirrorError& error);
Bytes reply_store_state(const std::optional<std::string>& store_id, std::int64_t seq);
Bytes reply_open(std::string_view session_id, std::string_view store_id);

// Encoders of the requests, for tests, benchmarks and the test server's clients.
Bytes encode_batch(const MirrorBatch& batch);
Bytes encode_read(std::string_view table, std::int64_t after_rowid, std::uint32_t max_bytes);
Bytes encode_stage(std::string_view stage_id, std::int64_t offset, std::span<const std::uint8_t> chunk);
Bytes encode_copy_begin(std::string_view store_id);
Bytes encode_copy_commit(std::string_view store_id, std::int64_t seq);
Bytes encode_direct_single(std::string_view session_id, const DirectStatement& statement);
Bytes encode_direct_batch(std::string_view session_id, const std::vector<DirectStatement>& statements);

// Reading replies back (tests, benchmarks, the fault child).
struct ReplyView {
  std::optional<MirrorError> error;
  std::span<const std::uint8_t> result;  // the bytes after the status byte when ok
};
Decoded<ReplyView> read_reply(std::span<const std::uint8_t> reply);
struct StoreState {
  std::optional<std::string> store_id;
  std::int64_t seq = 0;
  bool operator==(const StoreState&) const = default;
};
Decoded<StoreState> read_store_state_reply(std::span<const std::uint8_t> reply);
struct Rows {
  std::uint32_t columns = 0;
  std::vector<std::vector<MirrorValue>> rows;
};
Decoded<Rows> read_rows_reply(std::span<const std::uint8_t> reply);

}  // namespace norvane::mirror
