// The native decoders on the command line, so that the web codec's property tests can check their output against the
// real C++ reader. One JSON request a line on stdin, {"record": ..., "hex": ...}; one JSON answer a line on stdout,
// {"value": ...} or {"error": {code, message, index}}. Values as in tests/vectors/mirror-codec.json.
#include <bit>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "mirror/codec.h"

using namespace norvane::mirror;
using nlohmann::ordered_json;

namespace {

// Each byte gives two lowercase digits, the high half first, so 47 becomes "2f".
std::string hex(std::span<const std::uint8_t> b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto x : b) {
    s.push_back(d[x >> 4]);
    s.push_back(d[x & 15]);
  }
  return s;
}

// Gives nothing for an odd length or a character that is no hex digit. The empty string is valid
// and gives an empty body. Both cases of letters are read: "fF" is 15 * 16 + 15 = 255.
std::optional<Bytes> unhex(const std::string& s) {
  if (s.size() % 2) return std::nullopt;
  Bytes out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The single key names the kind, so an integer 1, a real 1 and the text "1" stay apart on the
// reading side.
ordered_json value(const MirrorValue& v) {
  ordered_json j;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Integers go out as decimal text because a JavaScript number holds whole numbers exactly
        // only up to 2^53.
        if constexpr (std::is_same_v<T, Null>) j["null"] = true;
        else if constexpr (std::is_same_v<T, std::int64_t>) j["int"] = std::to_string(x);
        else if constexpr (std::is_same_v<T, double>) {
          // JSON has no NaN and no infinity, so these go out as their eight bytes in memory order.
          // On a little-endian machine infinity reads 000000000000f07f.
          if (std::isfinite(x)) j["real"] = x;
          else j["realBits"] = hex(std::span(reinterpret_cast<const std::uint8_t*>(&x), 8));
        } else if constexpr (std::is_same_v<T, Text>) j["text"] = x.value;
        else if constexpr (std::is_same_v<T, Blob>) j["blob"] = hex(x.value);
        else j["staged"] = x.id;
      },
      v);
  return j;
}

ordered_json values(const std::vector<MirrorValue>& vs) {
  ordered_json a = ordered_json::array();
  for (const auto& v : vs) a.push_back(value(v));
  return a;
}

ordered_json error(const MirrorError& e) { return {{"error", {{"code", e.code}, {"message", e.message}, {"index", e.index}}}}; }

// Decoded holds either an error or a record, and to_json is called only for a record.
template <class T, class F>
ordered_json answer(const Decoded<T>& d, F to_json) {
  if (auto e = std::get_if<MirrorError>(&d)) return error(*e);
  return {{"value", to_json(std::get<T>(d))}};
}

// The flag goes out beside the values because an empty list alone would not tell whether the
// statement came with parameters.
ordered_json direct(const DirectStatement& s) {
  return {{"hasParams", s.has_params}, {"sql", s.statement.sql}, {"values", values(s.statement.values)}};
}

ordered_json decode(const std::string& record, const Bytes& body) {
  if (record == "MirrorBatch") {
    return answer(decode_batch(body), [](const MirrorBatch& b) {
      // The batch's staged_ids are not written, since the same ids already stand in the values
      // under "staged".
      ordered_json sts = ordered_json::array();
      for (const auto& s : b.statements) sts.push_back({{"sql", s.sql}, {"values", values(s.values)}});
      return ordered_json{{"storeId", b.store_id}, {"firstSeq", b.first_seq}, {"lastSeq", b.last_seq}, {"statements", sts}};
    });
  }
  if (record == "BindList") {
    // A bind list is read straight from the Reader, whose call returns an error or fills the
    // vector.
    Reader r(body);
    std::vector<MirrorValue> vs;
    if (auto e = r.read_bind_list(vs)) return error(*e);
    return {{"value", values(vs)}};
  }
  if (record == "MreadRequest")
    return answer(decode_read(body), [](const MreadRequest& r) {
      return ordered_json{{"table", r.table}, {"afterRowid", r.after_rowid}, {"maxBytes", r.max_bytes}};
    });
  if (record == "MstageRequest")
    return answer(decode_stage(body), [](const MstageRequest& r) {
      return ordered_json{{"stageId", r.stage_id}, {"offset", r.offset}, {"chunk", hex(r.chunk)}};
    });
  if (record == "McbeginRequest")
    return answer(decode_copy_begin(body), [](const std::string& id) { return ordered_json{{"storeId", id}}; });
  if (record == "MccommitRequest")
    return answer(decode_copy_commit(body), [](const McommitRequest& r) {
      return ordered_json{{"storeId", r.store_id}, {"seq", r.seq}};
    });
  if (record == "DirectSingle")
    return answer(decode_direct_single(body), [](const DirectCall& c) {
      // The call at(0) throws on an empty list, which main turns into a usage answer.
      return ordered_json{{"sessionId", c.session_id}, {"statement", direct(c.statements.at(0))}};
    });
  if (record == "DirectBatch")
    return answer(decode_direct_batch(body), [](const DirectCall& c) {
      ordered_json sts = ordered_json::array();
      for (const auto& s : c.statements) sts.push_back(direct(s));
      return ordered_json{{"sessionId", c.session_id}, {"statements", sts}};
    });
  // The key "usage" marks a wrong request to this tool, so a caller can tell it from "error",
  // which a decoder gives.
  return {{"usage", "unknown record " + record}};
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    ordered_json out;
    // Broken JSON, a missing key or a value of the wrong type throws. Catching it per line keeps
    // the loop going and gives the bad line its own answer, so answers pair with requests by
    // order.
    try {
      auto in = nlohmann::json::parse(line);
      auto body = unhex(in.at("hex").get<std::string>());
      out = body ? decode(in.at("record").get<std::string>(), *body) : ordered_json{{"usage", "hex is not hex"}};
    } catch (const std::exception& e) {
      out = {{"usage", e.what()}};
    }
    // The flush lets a caller wait for each answer before it sends the next request. Decoded text
    // may hold invalid UTF-8, on which dump would throw outside the try block; replace prevents
    // that.
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}
