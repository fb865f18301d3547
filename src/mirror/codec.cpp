/*
 * Turns requests and replies into big-endian byte records and back. Each decode function runs a
 * Reader over the body; its position only moves forward, so the read calls must follow the order
 * in which the matching encode function wrote the fields. The first error ends decoding and is
 * returned as a MirrorError in place of the result. MirrorValue's alternative order ties the tags
 * put_value writes to those read_value expects. decode_batch also puts the SQL through
 * statement_allowed before it returns a batch.
 */
#include "mirror/codec.h"

#include <bit>
#include <cstring>
#include <limits>

#include "mirror/check.h"
#include "text/utf8.h"

namespace norvane::mirror {
namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;
constexpr std::size_t kMaxLength = 2147483647u;

std::optional<MirrorError> err(std::string_view text) { return mirror_error(std::string(text)); }

// Each step shifts the earlier bytes up by eight bits, so 01 02 gives 258. More than 8 bytes would
// push the first ones out.
std::uint64_t load_be(std::span<const std::uint8_t> b) {
  std::uint64_t v = 0;
  for (auto byte : b) v = (v << 8) | byte;
  return v;
}

// Writes the highest byte first: for width 4 the shift runs 24, 16, 8, 0, and the cast keeps the
// low byte, so 258 becomes 00 00 01 02.
void store_be(Bytes& out, std::uint64_t v, int width) {
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

// Accepts 1 to 100 ASCII letters, digits, '-' or '_'. Reading the characters as unsigned makes
// bytes above 7F fail every range whatever the platform's char sign.
bool valid_stage_id(std::string_view id) {
  if (id.empty() || id.size() > 100) return false;
  for (unsigned char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// On failure neither the position nor out changes. Comparing n with remaining() avoids the sum
// pos_ + n, which could overflow. On success out is a view into the input, not a copy.
std::optional<MirrorError> Reader::take(std::size_t n, std::span<const std::uint8_t>& out) {
  if (remaining() < n) return err(kShortPayload);
  out = data_.subspan(pos_, n);
  pos_ += n;
  return std::nullopt;
}

std::optional<MirrorError> Reader::read_u8(std::uint8_t& out) {
  std::span<const std::uint8_t> b;
  if (auto e = take(1, b)) return e;
  out = b[0];
  return std::nullopt;
}

// Looks at the four bytes before taking them, so a refused count leaves the position where it was.
std::optional<MirrorError> Reader::read_u32(std::uint32_t& out) {
  std::span<const std::uint8_t> b;
  if (remaining() < 4) return err(kShortPayload);
  auto v = static_cast<std::uint32_t>(load_be(data_.subspan(pos_, 4)));
  if (v & kTopBit) return err(kBadCount);
  take(4, b);
  out = v;
  return std::nullopt;
}

// Moves past the length field only, and only after checking that the announced bytes are there:
// with 10 bytes left, a length up to 6 passes. That is why read_bytes and read_text can ignore the
// result of take.
std::optional<MirrorError> Reader::read_length(std::uint32_t& out) {
  if (remaining() < 4) return err(kShortPayload);
  auto v = static_cast<std::uint32_t>(load_be(data_.subspan(pos_, 4)));
  if ((v & kTopBit) || v > remaining() - 4) return err(kBadLength);
  pos_ += 4;
  out = v;
  return std::nullopt;
}

std::optional<MirrorError> Reader::read_i64(std::int64_t& out) {
  std::span<const std::uint8_t> b;
  if (auto e = take(8, b)) return e;
  out = static_cast<std::int64_t>(load_be(b));
  return std::nullopt;
}

std::optional<MirrorError> Reader::read_f64(double& out) {
  std::span<const std::uint8_t> b;
  if (auto e = take(8, b)) return e;
  out = std::bit_cast<double>(load_be(b));
  return std::nullopt;
}

std::optional<MirrorError> Reader::read_bytes(Bytes& out) {
  std::uint32_t n = 0;
  if (auto e = read_length(n)) return e;
  std::span<const std::uint8_t> b;
  take(n, b);
  out.assign(b.begin(), b.end());
  return std::nullopt;
}

// Malformed input does not fail here but is replaced during decoding, so out may differ in size
// from the length that was read.
std::optional<MirrorError> Reader::read_text(std::string& out) {
  std::uint32_t n = 0;
  if (auto e = read_length(n)) return e;
  std::span<const std::uint8_t> b;
  take(n, b);
  out = text::lenient_utf8(b);
  return std::nullopt;
}

// Writes out only once the whole value has been read; on an error it keeps its old content, though
// the tag byte is already consumed.
std::optional<MirrorError> Reader::read_value(MirrorValue& out) {
  std::uint8_t tag = 0;
  if (auto e = read_u8(tag)) return e;
  switch (tag) {
    case 0:
      out = Null{};
      return std::nullopt;
    case 1: {
      std::int64_t v = 0;
      if (auto e = read_i64(v)) return e;
      out = v;
      return std::nullopt;
    }
    case 2: {
      double v = 0;
      if (auto e = read_f64(v)) return e;
      out = v;
      return std::nullopt;
    }
    case 3: {
      Text t;
      if (auto e = read_text(t.value)) return e;
      out = std::move(t);
      return std::nullopt;
    }
    case 4: {
      Blob b;
      if (auto e = read_bytes(b.value)) return e;
      out = std::move(b);
      return std::nullopt;
    }
    case 5: {
      Staged s;
      if (auto e = read_text(s.id)) return e;
      // The check sees the decoded text, so an id with malformed UTF-8 is refused, as the
      // replacement character is not an allowed one.
      if (!valid_stage_id(s.id)) return err(kBadStagedId);
      out = std::move(s);
      return std::nullopt;
    }
    default:
      return err(kBadValueTag);
  }
}

// On an error out may hold the values read so far, so callers must drop it.
std::optional<MirrorError> Reader::read_bind_list(std::vector<MirrorValue>& out) {
  std::uint32_t count = 0;
  if (auto e = read_u32(count)) return e;
  out.clear();
  // Reserve no more than the bytes left could hold: a hostile count must not allocate gigabytes.
  out.reserve(std::min<std::size_t>(count, remaining()));
  for (std::uint32_t i = 0; i < count; ++i) {
    MirrorValue v;
    if (auto e = read_value(v)) return e;
    out.push_back(std::move(v));
  }
  return std::nullopt;
}

namespace {

// Keeps repeats: an id bound twice is listed twice.
void collect_staged(const std::vector<MirrorValue>& values, std::vector<std::string>& ids) {
  for (const auto& v : values) {
    if (auto s = std::get_if<Staged>(&v)) ids.push_back(s->id);
  }
}

}  // namespace

Decoded<MirrorBatch> decode_batch(std::span<const std::uint8_t> body) {
  Reader r(body);
  MirrorBatch batch;
  std::uint32_t count = 0;
  if (auto e = r.read_text(batch.store_id)) return *e;
  if (auto e = r.read_i64(batch.first_seq)) return *e;
  if (auto e = r.read_i64(batch.last_seq)) return *e;
  if (auto e = r.read_u32(count)) return *e;
  batch.statements.reserve(std::min<std::size_t>(count, r.remaining()));
  // A batch mostly repeats a few texts; the verdict of the previous one is reused when the text is the same.
  std::string last_allowed;
  bool have_last = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    MirrorStatement st;
    if (auto e = r.read_text(st.sql)) return *e;
    Bytes block;
    if (auto e = r.read_bytes(block)) return *e;
    // A bind list needs at least its 4-byte count. The inner reader is confined to the block, so
    // the outer one continues at the next statement however much of the block was used.
    if (block.size() < 4) return mirror_error(std::string(kShortPayload));
    Reader inner(block);
    if (auto e = inner.read_bind_list(st.values)) return *e;
    // Only the directly preceding text is remembered: A, A, B, A runs the check three times.
    // have_last stops an empty first statement from matching the still unset last_allowed and
    // skipping the check.
    if (!(have_last && st.sql == last_allowed)) {
      // The bind list is decoded first, so a malformed one is reported ahead of a refusal. The
      // refusal carries the statement's position, while decoding errors keep index -1.
      if (!statement_allowed(st.sql)) return mirror_error(std::string(kRefusedStatement), static_cast<std::int32_t>(i));
      last_allowed = st.sql;
      have_last = true;
    }
    collect_staged(st.values, batch.staged_ids);
    batch.statements.push_back(std::move(st));
  }
  return batch;
}

Decoded<MreadRequest> decode_read(std::span<const std::uint8_t> body) {
  Reader r(body);
  MreadRequest req;
  if (auto e = r.read_text(req.table)) return *e;
  if (auto e = r.read_i64(req.after_rowid)) return *e;
  // max_bytes is a plain unsigned field, not a count: every value is meaningful (capped later).
  if (r.remaining() < 4) return mirror_error(std::string(kShortPayload));
  // Assembled byte by byte because read_u32 refuses a set top bit; FF FF FF FF must give
  // 4294967295. The size check above means read_u8 cannot fail here.
  std::uint8_t b[4];
  for (auto& x : b) r.read_u8(x);
  req.max_bytes = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  return req;
}

Decoded<MstageRequest> decode_stage(std::span<const std::uint8_t> body) {
  Reader r(body);
  MstageRequest req;
  if (auto e = r.read_text(req.stage_id)) return *e;
  // 12 is the 8-byte offset plus the chunk's 4-byte length, so read_i64 below cannot fail.
  if (r.remaining() < 12) return mirror_error(std::string(kShortPayload));
  r.read_i64(req.offset);
  if (auto e = r.read_bytes(req.chunk)) return *e;
  // The id and offset are judged after the whole record has been read, so a truncated record
  // reports its decoding error first.
  if (!valid_stage_id(req.stage_id)) return mirror_error(std::string(kBadStagedId));
  if (req.offset < 0) return mirror_error(std::string(kBadOffset));
  return req;
}

Decoded<std::string> decode_copy_begin(std::span<const std::uint8_t> body) {
  Reader r(body);
  std::string id;
  if (auto e = r.read_text(id)) return *e;
  return id;
}

Decoded<McommitRequest> decode_copy_commit(std::span<const std::uint8_t> body) {
  Reader r(body);
  McommitRequest req;
  if (auto e = r.read_text(req.store_id)) return *e;
  if (auto e = r.read_i64(req.seq)) return *e;
  return req;
}

// The body has the same layout as a copy-begin request: a single text.
Decoded<std::string> decode_session(std::span<const std::uint8_t> body) { return decode_copy_begin(body); }

namespace {

// Any nonzero flag counts as true. The bind list is read even when the flag is 0, so it must
// always be present.
std::optional<MirrorError> read_direct_statement(Reader& r, DirectStatement& out) {
  std::uint8_t flag = 0;
  if (auto e = r.read_u8(flag)) return e;
  out.has_params = flag != 0;
  if (auto e = r.read_text(out.statement.sql)) return e;
  return r.read_bind_list(out.statement.values);
}

}  // namespace

Decoded<DirectCall> decode_direct_single(std::span<const std::uint8_t> body) {
  Reader r(body);
  DirectCall call;
  if (auto e = r.read_text(call.session_id)) return *e;
  DirectStatement st;
  if (auto e = read_direct_statement(r, st)) return *e;
  call.statements.push_back(std::move(st));
  return call;
}

// One session id covers all statements, and an error in one of them discards the whole call.
Decoded<DirectCall> decode_direct_batch(std::span<const std::uint8_t> body) {
  Reader r(body);
  DirectCall call;
  std::uint32_t count = 0;
  if (auto e = r.read_text(call.session_id)) return *e;
  if (auto e = r.read_u32(count)) return *e;
  call.statements.reserve(std::min<std::size_t>(count, r.remaining()));
  for (std::uint32_t i = 0; i < count; ++i) {
    DirectStatement st;
    if (auto e = read_direct_statement(r, st)) return *e;
    call.statements.push_back(std::move(st));
  }
  return call;
}

void put_u8(Bytes& out, std::uint8_t v) { out.push_back(v); }
void put_u32(Bytes& out, std::uint32_t v) { store_be(out, v, 4); }
// Going through uint32 keeps the two's complement bits, so -1 is written as FF FF FF FF.
void put_i32(Bytes& out, std::int32_t v) { store_be(out, static_cast<std::uint32_t>(v), 4); }
void put_i64(Bytes& out, std::int64_t v) { store_be(out, static_cast<std::uint64_t>(v), 8); }
void put_f64(Bytes& out, double v) { store_be(out, std::bit_cast<std::uint64_t>(v), 8); }
void put_bytes(Bytes& out, std::span<const std::uint8_t> raw) { out.insert(out.end(), raw.begin(), raw.end()); }

void put_text(Bytes& out, std::span<const std::uint8_t> bytes) {
  // No value this long is ever produced; capping keeps the length field's top bit clear whatever happens.
  auto n = std::min(bytes.size(), kMaxLength);
  put_u32(out, static_cast<std::uint32_t>(n));
  put_bytes(out, bytes.first(n));
}

void put_text(Bytes& out, std::string_view text) {
  put_text(out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The variant index is the tag, so reordering MirrorValue's alternatives would change the byte
// format. Null matches no branch below and consists of its tag alone.
void put_value(Bytes& out, const MirrorValue& value) {
  put_u8(out, static_cast<std::uint8_t>(value.index()));
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>) put_i64(out, v);
        else if constexpr (std::is_same_v<T, double>) put_f64(out, v);
        else if constexpr (std::is_same_v<T, Text>) put_text(out, v.value);
        else if constexpr (std::is_same_v<T, Blob>) put_text(out, std::span<const std::uint8_t>(v.value));
        else if constexpr (std::is_same_v<T, Staged>) put_text(out, v.id);
      },
      value);
}

void put_bind_list(Bytes& out, const std::vector<MirrorValue>& values) {
  put_u32(out, static_cast<std::uint32_t>(values.size()));
  for (const auto& v : values) put_value(out, v);
}

Bytes reply_ok() { return Bytes{0}; }

// Status 1 comes first, then the fields in the order read_reply takes them.
Bytes reply_error(std::int32_t code, std::string_view message, std::int32_t index) {
  Bytes out{1};
  put_i32(out, code);
  put_text(out, message);
  put_i32(out, index);
  return out;
}

Bytes reply_error(const MirrorError& e) { return reply_error(e.code, e.message, e.index); }

// A missing store id is written as an empty text, which read_store_state_reply turns back into no
// id.
Bytes reply_store_state(const std::optional<std::string>& store_id, std::int64_t seq) {
  Bytes out{0};
  put_text(out, store_id.value_or(""));
  put_i64(out, seq);
  return out;
}

Bytes reply_open(std::string_view session_id, std::string_view store_id) {
  Bytes out{0};
  put_text(out, session_id);
  put_text(out, store_id);
  return out;
}

// staged_ids is not written, because decode_batch rebuilds it from the values.
Bytes encode_batch(const MirrorBatch& batch) {
  Bytes out;
  put_text(out, batch.store_id);
  put_i64(out, batch.first_seq);
  put_i64(out, batch.last_seq);
  put_u32(out, static_cast<std::uint32_t>(batch.statements.size()));
  for (const auto& st : batch.statements) {
    put_text(out, st.sql);
    // Built in a separate buffer because its byte length must precede it. An empty list still
    // gives 4 bytes, the least decode_batch accepts.
    Bytes block;
    put_bind_list(block, st.values);
    put_text(out, std::span<const std::uint8_t>(block));
  }
  return out;
}

Bytes encode_read(std::string_view table, std::int64_t after_rowid, std::uint32_t max_bytes) {
  Bytes out;
  put_text(out, table);
  put_i64(out, after_rowid);
  put_u32(out, max_bytes);
  return out;
}

// The chunk goes through put_text for its length prefix; the bytes stay raw, as read_bytes
// expects.
Bytes encode_stage(std::string_view stage_id, std::int64_t offset, std::span<const std::uint8_t> chunk) {
  Bytes out;
  put_text(out, stage_id);
  put_i64(out, offset);
  put_text(out, chunk);
  return out;
}

Bytes encode_copy_begin(std::string_view store_id) {
  Bytes out;
  put_text(out, store_id);
  return out;
}

Bytes encode_copy_commit(std::string_view store_id, std::int64_t seq) {
  Bytes out;
  put_text(out, store_id);
  put_i64(out, seq);
  return out;
}

namespace {
// Field order must match read_direct_statement.
void put_direct_statement(Bytes& out, const DirectStatement& st) {
  put_u8(out, st.has_params ? 1 : 0);
  put_text(out, st.statement.sql);
  put_bind_list(out, st.statement.values);
}
}  // namespace

Bytes encode_direct_single(std::string_view session_id, const DirectStatement& statement) {
  Bytes out;
  put_text(out, session_id);
  put_direct_statement(out, statement);
  return out;
}

Bytes encode_direct_batch(std::string_view session_id, const std::vector<DirectStatement>& statements) {
  Bytes out;
  put_text(out, session_id);
  put_u32(out, static_cast<std::uint32_t>(statements.size()));
  for (const auto& st : statements) put_direct_statement(out, st);
  return out;
}

// Failure has two levels: a MirrorError returned directly means the reply could not be read, while
// view.error holds an error the reply itself reports. On success view.result points into reply, so
// those bytes must outlive the view.
Decoded<ReplyView> read_reply(std::span<const std::uint8_t> reply) {
  if (reply.empty()) return mirror_error("empty response");
  ReplyView view;
  if (reply[0] == 0) {
    view.result = reply.subspan(1);
    return view;
  }
  Reader r(reply.subspan(1));
  MirrorError e;
  std::uint32_t code = 0;
  // The code is signed; read it as raw bits so that negative codes survive.
  if (r.remaining() < 4) return mirror_error(std::string(kShortPayload));
  std::uint8_t b[4];
  for (auto& x : b) r.read_u8(x);
  code = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  e.code = static_cast<std::int32_t>(code);
  if (auto fail = r.read_text(e.message)) return *fail;
  // The index is optional: a reply that ends after the message keeps the default of -1.
  if (r.remaining() >= 4) {
    for (auto& x : b) r.read_u8(x);
    e.index = static_cast<std::int32_t>((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                        (std::uint32_t{b[2]} << 8) | b[3]);
  }
  view.error = e;
  return view;
}

// Merges both failure levels of read_reply into one MirrorError, so the caller has a single case
// to handle.
Decoded<StoreState> read_store_state_reply(std::span<const std::uint8_t> reply) {
  auto view = read_reply(reply);
  if (failed(view)) return std::get<MirrorError>(view);
  auto& v = std::get<ReplyView>(view);
  if (v.error) return *v.error;
  Reader r(v.result);
  StoreState s;
  std::string id;
  if (auto e = r.read_text(id)) return *e;
  if (auto e = r.read_i64(s.seq)) return *e;
  if (!id.empty()) s.store_id = id;
  return s;
}

// Values come row by row: 2 columns and 3 rows mean six values in sequence. An error in one of
// them discards the rows already read.
Decoded<Rows> read_rows_reply(std::span<const std::uint8_t> reply) {
  auto view = read_reply(reply);
  if (failed(view)) return std::get<MirrorError>(view);
  auto& v = std::get<ReplyView>(view);
  if (v.error) return *v.error;
  Reader r(v.result);
  Rows rows;
  std::uint32_t n = 0;
  if (auto e = r.read_u32(rows.columns)) return *e;
  if (auto e = r.read_u32(n)) return *e;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::vector<MirrorValue> row;
    for (std::uint32_t c = 0; c < rows.columns; ++c) {
      MirrorValue value;
      if (auto e = r.read_value(value)) return *e;
      row.push_back(std::move(value));
    }
    rows.rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace norvane::mirror
