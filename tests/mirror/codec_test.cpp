// The native codec against the golden vectors that the web codec checks too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "mirror/codec.h"

namespace norvane::mirror {
namespace {

using nlohmann::json;

// The file is parsed once, at the first call, and shared by the tests. Since the result is const,
// [] cannot add a missing key, so optional keys have to be tested with contains first.
const json& vectors() {
  static const json v = [] {
    std::ifstream in(std::string(NORVANE_VECTORS_DIR) + "/mirror-codec.json");
    return json::parse(in);
  }();
  return v;
}

// Two digits make a byte, so "0aff" gives 10 and 255. A pair that does not start with a hex digit
// makes stoul throw, which fails the test.
Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The output is lowercase and is compared as text, so the hex in the vectors has to be lowercase
// too.
std::string to_hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto x : b) {
    s.push_back(d[x >> 4]);
    s.push_back(d[x & 15]);
  }
  return s;
}

// The key that is present tells the kind. Integers come as decimal text so that all 64 bits
// survive, and whatever has none of the first five keys is taken as a staged value.
MirrorValue value_of(const json& v) {
  if (v.contains("null")) return Null{};
  if (v.contains("int")) return static_cast<std::int64_t>(std::stoll(v["int"].get<std::string>()));
  if (v.contains("real")) return v["real"].get<double>();
  if (v.contains("text")) return Text{v["text"].get<std::string>()};
  if (v.contains("blob")) return Blob{from_hex(v["blob"].get<std::string>())};
  return Staged{v["staged"].get<std::string>()};
}

std::vector<MirrorValue> values_of(const json& a) {
  std::vector<MirrorValue> out;
  for (const auto& v : a) out.push_back(value_of(v));
  return out;
}

MirrorBatch batch_of(const json& v) {
  MirrorBatch b;
  b.store_id = v["storeId"];
  b.first_seq = v["firstSeq"];
  b.last_seq = v["lastSeq"];
  for (const auto& s : v["statements"]) {
    b.statements.push_back({s["sql"], values_of(s["values"])});
    // The vectors do not list the staged ids apart, so they are gathered here in reading order,
    // statement by statement and with repeats, to build a complete batch for the comparison.
    for (const auto& x : b.statements.back().values)
      if (auto st = std::get_if<Staged>(&x)) b.staged_ids.push_back(st->id);
  }
  return b;
}

DirectStatement direct_of(const json& s) { return {s["hasParams"], {s["sql"], values_of(s["values"])}}; }

// Unwraps a decoded record. After an error it records a failure and returns an empty T, so the
// caller's comparisons go on instead of ending in an exception from std::get.
template <class T>
T ok(const Decoded<T>& d) {
  if (auto e = std::get_if<MirrorError>(&d)) ADD_FAILURE() << "decoder failed: " << e->message;
  return failed(d) ? T{} : std::get<T>(d);
}

TEST(MirrorCodecVectors, RequestsDecodeToTheirValues) {
  for (const auto& c : vectors()["requests"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Bytes body = from_hex(c["hex"].get<std::string>());
    const auto& v = c["value"];
    const std::string record = c["record"];
    // Vectors marked extraBytes or decodeOnly are checked in the decoding direction alone. The
    // batch and copy-begin branches ask for this flag; the other branches encode back to the same
    // hex each time.
    const bool exact = !c.contains("extraBytes") && !c.contains("decodeOnly");
    if (record == "MirrorBatch") {
      auto expected = batch_of(v);
      EXPECT_EQ(ok(decode_batch(body)), expected);
      if (exact) {
        EXPECT_EQ(to_hex(encode_batch(expected)), c["hex"].get<std::string>());
      }
    } else if (record == "MreadRequest") {
      auto r = ok(decode_read(body));
      EXPECT_EQ(r.table, v["table"]);
      EXPECT_EQ(r.after_rowid, v["afterRowid"]);
      EXPECT_EQ(r.max_bytes, v["maxBytes"]);
      EXPECT_EQ(to_hex(encode_read(v["table"].get<std::string>(), v["afterRowid"], v["maxBytes"])), c["hex"]);
    } else if (record == "MstageRequest") {
      auto r = ok(decode_stage(body));
      EXPECT_EQ(r.stage_id, v["stageId"]);
      EXPECT_EQ(r.offset, v["offset"]);
      EXPECT_EQ(to_hex(r.chunk), v["chunk"].get<std::string>());
      EXPECT_EQ(to_hex(encode_stage(v["stageId"].get<std::string>(), v["offset"], from_hex(v["chunk"].get<std::string>()))),
                c["hex"].get<std::string>());
    } else if (record == "McbeginRequest") {
      EXPECT_EQ(ok(decode_copy_begin(body)), v["storeId"].get<std::string>());
      if (exact) {
        EXPECT_EQ(to_hex(encode_copy_begin(v["storeId"].get<std::string>())), c["hex"].get<std::string>());
      }
    } else if (record == "MccommitRequest") {
      auto r = ok(decode_copy_commit(body));
      EXPECT_EQ(r.store_id, v["storeId"]);
      EXPECT_EQ(r.seq, v["seq"]);
      EXPECT_EQ(to_hex(encode_copy_commit(v["storeId"].get<std::string>(), v["seq"])), c["hex"]);
    } else if (record == "DirectSingle") {
      auto r = ok(decode_direct_single(body));
      auto expected = direct_of(v["statement"]);
      EXPECT_EQ(r.session_id, v["sessionId"]);
      // This has to be an ASSERT, because the lines below read element 0.
      ASSERT_EQ(r.statements.size(), 1u);
      EXPECT_EQ(r.statements[0].has_params, expected.has_params);
      EXPECT_EQ(r.statements[0].statement, expected.statement);
      EXPECT_EQ(to_hex(encode_direct_single(v["sessionId"].get<std::string>(), expected)), c["hex"]);
    } else if (record == "DirectBatch") {
      auto r = ok(decode_direct_batch(body));
      std::vector<DirectStatement> expected;
      for (const auto& s : v["statements"]) expected.push_back(direct_of(s));
      // The loop indexes both lists by the expected size, so a shorter decoded list must end the
      // test here.
      ASSERT_EQ(r.statements.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.statements[i].has_params, expected[i].has_params);
        EXPECT_EQ(r.statements[i].statement, expected[i].statement);
      }
      EXPECT_EQ(to_hex(encode_direct_batch(v["sessionId"].get<std::string>(), expected)), c["hex"]);
    } else {
      // A record name without a branch fails, so new vectors cannot pass without being checked.
      ADD_FAILURE() << "unknown record " << record;
    }
  }
}

TEST(MirrorCodecVectors, RepliesEncodeToTheirBytes) {
  for (const auto& c : vectors()["replies"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto& v = c["value"];
    const std::string record = c["record"];
    Bytes made;
    if (record == "ok") {
      made = reply_ok();
    } else if (record == "error") {
      made = reply_error(v["code"], v["message"].get<std::string>(), v["index"]);
    } else if (record == "MstateReply") {
      std::optional<std::string> id;
      // A null storeId means that the store has no id, which must become an empty optional and not
      // an empty string.
      if (!v["storeId"].is_null()) id = v["storeId"].get<std::string>();
      made = reply_store_state(id, v["seq"]);
      // The bytes also go through the reader of the reply, so that writer and reader are held to
      // the same layout.
      auto back = ok(read_store_state_reply(made));
      EXPECT_EQ(back.store_id, id);
    } else if (record == "MreadReply") {
      made = reply_ok();
      // The reply is put together by hand: after the ok header come the column count, the row
      // count and then the values row by row with nothing between them. Two columns and three rows
      // are followed by six values.
      put_u32(made, v["columns"]);
      put_u32(made, static_cast<std::uint32_t>(v["rows"].size()));
      for (const auto& row : v["rows"])
        for (const auto& x : row) put_value(made, value_of(x));
      auto back = ok(read_rows_reply(made));
      EXPECT_EQ(back.rows.size(), v["rows"].size());
    } else if (record == "OpenReply") {
      made = reply_open(v["sessionId"].get<std::string>(), v["storeId"].get<std::string>());
    }
    // A record that no branch knows leaves made empty, so it fails here unless its hex is empty
    // too.
    EXPECT_EQ(to_hex(made), c["hex"]);
  }
}

TEST(MirrorCodecVectors, EveryDecoderErrorHasItsText) {
  for (const auto& c : vectors()["decoderErrors"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Bytes body = from_hex(c["hex"].get<std::string>());
    const std::string record = c["record"];
    std::optional<MirrorError> got;
    // The lambda is generic because each decoder returns a Decoded of another type. A successful
    // decode leaves got empty.
    auto take = [&](const auto& d) {
      if (auto e = std::get_if<MirrorError>(&d)) got = *e;
    };
    if (record == "MirrorBatch") take(decode_batch(body));
    else if (record == "MreadRequest") take(decode_read(body));
    else if (record == "MstageRequest") take(decode_stage(body));
    else if (record == "McbeginRequest") take(decode_copy_begin(body));
    else if (record == "MccommitRequest") take(decode_copy_commit(body));
    // This also catches a record name that none of the branches handles, and it guards the
    // dereferences below.
    ASSERT_TRUE(got.has_value()) << "decoded without error";
    const auto& e = c["error"];
    EXPECT_EQ(got->message, e["message"]);
    EXPECT_EQ(got->code, e["code"]);
    EXPECT_EQ(got->index, e["index"]);
  }
}

TEST(MirrorCodecVectors, ClientValueMappingMatchesTheNativeReader) {
  // The client's encodeBindList output must read back natively as the same kinds of values.
  for (const auto& c : vectors()["clientEncode"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Bytes bytes = from_hex(c["hex"].get<std::string>());
    Reader r(bytes);
    std::vector<MirrorValue> values;
    // The reader returns an error or nothing, so false means success here.
    ASSERT_FALSE(r.read_bind_list(values).has_value());
    ASSERT_EQ(values.size(), c["input"].size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto& in = c["input"][i];
      if (in.is_null()) {
        EXPECT_TRUE(std::holds_alternative<Null>(values[i]));
      } else if (in.is_string()) {
        // If the native reader gave another kind, std::get throws and the test fails, so this line
        // checks the kind along with the text.
        EXPECT_EQ(std::get<Text>(values[i]).value, in.get<std::string>());
      } else if (in.is_number()) {
        double x = in.get<double>();
        // Whole numbers up to 2^53 - 1 in size must arrive as integers, all others as reals: 3 is
        // an integer, while 0.5 and 9007199254740992 are reals. Minus zero passes this test too
        // and is expected as the integer 0.
        bool safe_integer = std::abs(x) <= 9007199254740991.0 && x == std::trunc(x);
        if (safe_integer) {
          EXPECT_EQ(std::get<std::int64_t>(values[i]), static_cast<std::int64_t>(x));
        } else {
          EXPECT_EQ(std::get<double>(values[i]), x);
        }
      }
    }
  }
}

TEST(MirrorCodec, WritersCapAndOrderBytesBigEndian) {
  Bytes out;
  put_i64(out, -2);
  put_i32(out, -1);
  put_f64(out, -0.0);
  // In two's complement -2 ends in fe and -1 is all ones. Minus zero has only its sign bit set, so
  // the leading 80 shows both the byte order and that the sign is kept.
  EXPECT_EQ(to_hex(out), "fffffffffffffffe" "ffffffff" "8000000000000000");
}

TEST(MirrorCodec, ReadersAdvanceOnlyPastWhatTheyRead) {
  // The first four bytes announce a text of 9 bytes, but only one follows. The failed read_text
  // must leave the position at 0, in front of the length, so that read_u32 can then read the same
  // four bytes as 9.
  Bytes b = {0, 0, 0, 9, 'a'};
  Reader r(b);
  std::string t;
  EXPECT_EQ(r.read_text(t)->message, "bad length");
  EXPECT_EQ(r.position(), 0u);
  std::uint32_t n = 0;
  EXPECT_FALSE(r.read_u32(n).has_value());
  EXPECT_EQ(n, 9u);
  EXPECT_EQ(r.position(), 4u);
}

TEST(MirrorCodec, RandomBatchesRoundTripThroughEncoderAndDecoder) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 300; ++round) {
    MirrorBatch b;
    b.store_id = std::string(rng() % 40, 'f');
    // Raw 64-bit draws cover negative and very large numbers. The first may exceed the last, so
    // the round trip also requires that the codec passes on such a pair unchanged.
    b.first_seq = static_cast<std::int64_t>(rng());
    b.last_seq = static_cast<std::int64_t>(rng());
    int n = static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i) {
      MirrorStatement st{"INSERT INTO meta (key, value) VALUES (?, ?)", {}};
      // Zero to five values are drawn for a text with two placeholders, because the codec is
      // expected to carry the values without counting them against the SQL.
      int k = static_cast<int>(rng() % 6);
      for (int j = 0; j < k; ++j) {
        switch (rng() % 6) {
          case 0: st.values.push_back(Null{}); break;
          case 1: st.values.push_back(static_cast<std::int64_t>(rng())); break;
          // The quotient is always finite. A NaN would be unequal to itself and break the
          // comparison after the round trip.
          case 2: st.values.push_back(static_cast<double>(rng()) / 7.0); break;
          case 3: st.values.push_back(Text{std::string(rng() % 20, 'x')}); break;
          case 4: st.values.push_back(Blob{Bytes(rng() % 20, 0xAB)}); break;
          default:
            st.values.push_back(Staged{"s-" + std::to_string(rng() % 1000)});
            // The id is noted in the order in which the values are written, repeats included, as
            // batch_of does it.
            b.staged_ids.push_back(std::get<Staged>(st.values.back()).id);
        }
      }
      b.statements.push_back(std::move(st));
    }
    Bytes body = encode_batch(b);
    EXPECT_EQ(ok(decode_batch(body)), b);
    // Every proper prefix of a non-empty batch is malformed, never silently shorter.
    std::size_t cut = rng() % body.size();
    auto partial = decode_batch(std::span(body).first(cut));
    if (!failed(partial)) {
      // Only a cut at a statement boundary of a batch whose count is already met could decode, and counts forbid it.
      ADD_FAILURE() << "a prefix of " << cut << " bytes decoded";
    }
  }
}

}  // namespace
}  // namespace norvane::mirror

namespace norvane::mirror {
namespace {

// Hostile bodies at the decoder border: random bytes and corrupted valid records never crash a decoder, and every
// failure is one of the decoder texts.
TEST(MirrorCodecFuzz, CorruptedRecordsFailWithADecoderTextOrDecode) {
  const std::set<std::string> texts = {"short payload", "bad length",       "bad count", "bad value tag",
                                       "bad staged id", "refused statement", "bad offset"};
  std::mt19937 rng(99);
  MirrorBatch valid{"0123456789abcdef0123456789abcdef", 1, 2,
                    {{"INSERT INTO meta (key, value) VALUES (?, ?)", {Text{"k"}, Blob{{1, 2, 3}}}},
                     {"DELETE FROM blob WHERE hash = ?", {Staged{"a-b"}}}},
                    {"a-b"}};
  // Damaging valid records brings the decoders past their first length field, where purely random
  // bytes would mostly stop.
  std::vector<Bytes> seeds = {encode_batch(valid), encode_stage("s-1", 5, Bytes(9, 1)), encode_read("meta", 3, 10),
                              encode_copy_commit("x", 4),
                              encode_direct_batch("s", {{true, {"SELECT ?", {std::int64_t{1}}}}, {false, {"BEGIN", {}}}})};
  // A damaged record may still decode, for instance when only a byte inside a blob changed, so
  // success is accepted and only failures are examined.
  auto check = [&](const auto& decoded) {
    if (auto e = std::get_if<MirrorError>(&decoded)) {
      EXPECT_TRUE(texts.count(e->message)) << e->message;
      EXPECT_EQ(e->code, 1);
    }
  };
  for (int round = 0; round < 20000; ++round) {
    // The body is a copy, so the edits of one round never reach the seeds.
    Bytes body = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 4);
    // A cut can leave the body empty. The loop must stop then, because the draws below take a
    // remainder by its size.
    for (int i = 0; i < edits && !body.empty(); ++i) {
      switch (rng() % 3) {
        case 0: body[rng() % body.size()] = static_cast<std::uint8_t>(rng()); break;
        case 1: body.resize(rng() % body.size()); break;
        default: body.insert(body.begin() + static_cast<std::ptrdiff_t>(rng() % body.size()), static_cast<std::uint8_t>(rng()));
      }
    }
    // Every fifth round drops the edited record for 0 to 63 random bytes.
    if (round % 5 == 0) {
      body.resize(rng() % 64);
      for (auto& b : body) b = static_cast<std::uint8_t>(rng());
    }
    // Each body goes through all seven decoders whatever record it began as, so a copy commit is
    // also read as a batch.
    check(decode_batch(body));
    check(decode_stage(body));
    check(decode_read(body));
    check(decode_copy_begin(body));
    check(decode_copy_commit(body));
    check(decode_direct_single(body));
    check(decode_direct_batch(body));
  }
}

}  // namespace
}  // namespace norvane::mirror

namespace norvane::mirror {
namespace {

// The command-line decoder that the web codec's property tests drive gives the vectors' values and errors.
TEST(MirrorCodecCli, AnswersTheVectorsAsTheyAreWritten) {
  // The process id in the name keeps test programs that run at the same time from sharing the
  // file.
  auto input = std::filesystem::temp_directory_path() / ("norvane-codec-cli-" + std::to_string(::getpid()) + ".jsonl");
  std::vector<json> expected;
  {
    // The stream lives in a block of its own, so the file is flushed and closed before the command
    // reads it.
    std::ofstream out(input);
    for (const auto& c : vectors()["requests"]) {
      // A skipped vector adds neither a request nor an expected answer, so line n of the output
      // still belongs to entry n of the list.
      if (c["record"] == "DirectSingle" || c["record"] == "DirectBatch") continue;
      out << json{{"record", c["record"]}, {"hex", c["hex"]}}.dump() << "\n";
      expected.push_back(json{{"value", c["value"]}});
    }
    for (const auto& c : vectors()["decoderErrors"]) {
      out << json{{"record", c["record"]}, {"hex", c["hex"]}}.dump() << "\n";
      expected.push_back(json{{"error", c["error"]}});
    }
  }
  std::string command = std::string(NORVANE_CODEC_CLI) + " < " + input.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // An answer has to fit into this buffer with its line feed, because fgets would hand over a
  // longer one in pieces that do not parse.
  char line[65536];
  std::size_t i = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    // Stops the test before the index runs past the list if the tool answers more lines than it
    // was asked.
    ASSERT_LT(i, expected.size());
    auto got = json::parse(line);
    auto want = expected[i++];
    if (want.contains("value") && want["value"].contains("statements")) {
      // Decoded batches carry only what the record holds; compare the statements and header fields.
      for (const char* k : {"storeId", "firstSeq", "lastSeq"}) EXPECT_EQ(got["value"][k], want["value"][k]);
      EXPECT_EQ(got["value"]["statements"], want["value"]["statements"]);
    } else {
      EXPECT_EQ(got, want) << line;
    }
  }
  ::pclose(pipe);
  // A tool that fails to start or ends early just ends the loop, so only this count shows the
  // missing answers.
  EXPECT_EQ(i, expected.size());
  std::filesystem::remove(input);
}

}  // namespace
}  // namespace norvane::mirror
