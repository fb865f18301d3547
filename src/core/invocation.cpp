/*
 * Gives command bodies typed access to a call's JSON arguments and a numbered channel back to the
 * page. The Args readers look a key up in the payload and check its type; a mismatch goes through
 * fail, which throws InvalidArgs with a text naming the key, the command and the reason. Channel
 * copies share a counter, whose lock covers both numbering and delivery.
 */
#include "core/invocation.h"

#include <charconv>

namespace norvane {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

Channel::Channel(uint64_t id, std::shared_ptr<ChannelSink> sink)
    : id_(id), sink_(std::move(sink)), counter_(std::make_shared<Counter>()) {}

void Channel::send(const Json& message) const {
  // Dumping comes before the lock: invalid UTF-8 makes dump throw, and then no index has been used
  // up.
  std::string text = message.dump(-1, ' ', true);
  // Numbering and handing over happen under one lock so that index order is delivery order.
  std::lock_guard lock(counter_->mutex);
  uint64_t index = counter_->next++;
  if (sink_) sink_->deliver(id_, index, std::move(text));
}

std::optional<std::string_view> Invocation::header(std::string_view lower_case_name) const {
  // The comparison is exact and the first match wins, so the name must be passed in lower case.
  for (const auto& [name, value] : headers)
    if (name == lower_case_name) return std::string_view(value);
  return std::nullopt;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump(-1, ' ', true);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Args::Args(const Invocation& call, std::string_view command) : call_(call), command_(command) {}

void Args::fail(std::string_view key, const std::string& reason) const {
  throw InvalidArgs("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

// The returned reference points into the call's payload, so the call must outlive its use. A key
// holding null is found here and is left to the caller's type check.
const Json& Args::require(std::string_view key) const {
  // A raw body carries no keys, and neither does JSON that is not an object.
  const Json* payload = std::get_if<Json>(&call_.payload);
  if (payload && payload->is_object()) {
    auto found = payload->find(std::string(key));
    if (found != payload->end()) return *found;
  }
  fail(key, "command " + command_ + " missing required key " + std::string(key));
}

std::string Args::string(std::string_view key) const {
  const Json& value = require(key);
  if (!value.is_string()) fail(key, "invalid type: " + describe_json_value(value) + ", expected a string");
  return value.get<std::string>();
}

std::optional<std::string> Args::optional_string(std::string_view key) const {
  const Json* payload = std::get_if<Json>(&call_.payload);
  if (!payload || !payload->is_object()) return std::nullopt;
  auto found = payload->find(std::string(key));
  // Null counts as absent here, whereas string() rejects it as a wrong type.
  if (found == payload->end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) fail(key, "invalid type: " + describe_json_value(*found) + ", expected a string");
  return found->get<std::string>();
}

uint64_t Args::unsigned_integer(std::string_view key) const {
  const Json& value = require(key);
  // A non-negative integer may be stored as signed or unsigned, and both forms pass. So 5 is
  // accepted, -1 is reported as an invalid value, and 5.0 as an invalid type because it is stored
  // as floating point.
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0)) {
    if (value.is_number_integer()) fail(key, "invalid value: integer `" + value.dump() + "`, expected u64");
    fail(key, "invalid type: " + describe_json_value(value) + ", expected u64");
  }
  return value.get<uint64_t>();
}

// Each call creates a fresh counter starting at 0. Code that sends from several places should copy
// one Channel, since reading the key twice would number messages twice from 0.
Channel Args::channel(std::string_view key) const {
  const Json& value = require(key);
  if (value.is_string()) {
    std::string_view text = value.get_ref<const std::string&>();
    if (text.starts_with(kChannelPrefix)) {
      text.remove_prefix(kChannelPrefix.size());
      uint64_t id = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
      // The digits must fill the whole rest of the text: "__CHANNEL__:7" gives id 7, while
      // "__CHANNEL__:7x" stops before the x and fails. A number too large for 64 bits sets error
      // and fails as well.
      if (error == std::errc() && end == text.data() + text.size() && !text.empty())
        return Channel(id, call_.channel_sink);
    }
  }
  fail(key, "invalid type: " + describe_json_value(value) + ", expected a channel");
}

}  // namespace norvane
