// One call over the command channel as the command handler sees it: a name, a JSON object or a raw body, the
// request headers, and a responder that takes exactly one answer. The wire form lives in shell/ipc_scheme.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvane {

// Records cross the channel with their keys in declaration order.
using Json = nlohmann::ordered_json;

struct RawBytes {
  std::vector<uint8_t> bytes;
};

struct ErrorText {
  std::string text;
};

using Payload = std::variant<Json, RawBytes>;
using Answer = std::variant<Json, RawBytes, ErrorText>;
using Responder = std::function<void(Answer)>;
using Headers = std::vector<std::pair<std::string, std::string>>;  // names in lower case

// Where typed-channel messages go: the shell delivers them to the page that created the channel.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  // Called in index order for one channel; the shell keeps that order up to the page.
  virtual void deliver(uint64_t channel_id, uint64_t index, std::string message_json) = 0;
};

// A typed channel handed to a command as an argument. Copies share one counter, so messages sent from any thread
// are numbered in the order they were sent, and the page hands them to its handler in that order.
class Channel {
 public:
  Channel(uint64_t id, std::shared_ptr<ChannelSink> sink);
  uint64_t id() const { return id_; }
  void send(const Json& message) const;

 private:
  struct Counter {
    std::mutex mutex;
    uint64_t next = 0;
  };
  uint64_t id_;
  std::shared_ptr<ChannelSink> sink_;
  std::shared_ptr<Counter> counter_;
};

struct Invocation {
  std::string name;
  Payload payload = Json::object();
  Headers headers;
  std::string window_label;                  // the calling window, already checked by the shell
  uint64_t webview_id = 0;                   // the calling page, for event listeners
  std::shared_ptr<ChannelSink> channel_sink;  // typed channels back to the calling page
  Responder respond;

  std::optional<std::string_view> header(std::string_view lower_case_name) const;
};

// A missing or ill-typed argument; the dispatcher answers its text and the body does not run.
class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a command's arguments by key from the JSON payload, with the channel's error texts.
class Args {
 public:
  Args(const Invocation& call, std::string_view command);

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;  // null or absent gives nothing
  uint64_t unsigned_integer(std::string_view key) const;
  Channel channel(std::string_view key) const;

 private:
  const Json& require(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, const std::string& reason) const;

  const Invocation& call_;
  std::string command_;
};

// How the JSON reader names a value of the wrong type: "integer `5`", "string \"x\"", "null".
std::string describe_json_value(const Json& value);

}  // namespace norvane
