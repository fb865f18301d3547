#include "core/test_commands.h"

#ifdef NORVANE_TEST_HOOKS

#include <chrono>
#include <thread>

#include "core/native_commands.h"

namespace norvane {

std::atomic<uint64_t> test_body_runs{0};

CommandTable test_commands() {
  return {
      // Echoes its text argument; any other key is ignored.
      {"test_echo", Runs::inline_on_main,
       [](CommandContext& c) -> Answer {
         std::string text = c.args.string("text");
         ++test_body_runs;
         Json answer = Json::object();
         answer["text"] = text;
         answer["thread"] = "main";
         return answer;
       }},
      {"test_body_runs", Runs::inline_on_main, [](CommandContext&) -> Answer { return Json(test_body_runs.load()); }},
      // The raw body's length and the x-test header, answered from a pool thread.
      {"test_raw_length", Runs::task,
       [](CommandContext& c) -> Answer {
         ++test_body_runs;
         Json answer = Json::object();
         auto* raw = std::get_if<RawBytes>(&c.call.payload);
         answer["raw"] = raw != nullptr;
         answer["length"] = raw ? raw->bytes.size() : 0;
         auto header = c.call.header("x-test");
         answer["header"] = header ? Json(std::string(*header)) : Json(nullptr);
         return answer;
       }},
      // The raw body back as a raw result.
      {"test_raw_echo", Runs::task,
       [](CommandContext& c) -> Answer {
         ++test_body_runs;
         auto* raw = std::get_if<RawBytes>(&c.call.payload);
         return raw ? Answer(*raw) : Answer(RawBytes{});
       }},
      {"test_sleep", Runs::task,
       [](CommandContext& c) -> Answer {
         uint64_t ms = c.args.unsigned_integer("ms");
         ++test_body_runs;
         std::this_thread::sleep_for(std::chrono::milliseconds(ms));
         return Json(nullptr);
       }},
      // Sends count messages {n} on the channel from a pool thread, then answers count.
      {"test_channel", Runs::task,
       [](CommandContext& c) -> Answer {
         uint64_t count = c.args.unsigned_integer("count");
         Channel channel = c.args.channel("onMessage");
         ++test_body_runs;
         for (uint64_t n = 0; n < count; ++n) {
           Json message = Json::object();
           message["n"] = n;
           channel.send(message);
         }
         return Json(count);
       }},
      // Emits an event with the given payload, to check that hostile text arrives as data.
      {"test_emit", Runs::inline_on_main,
       [](CommandContext& c) -> Answer {
         std::string event = c.args.string("event");
         const Json& payload = std::get<Json>(c.call.payload);
         ++test_body_runs;
         return Json(c.app.emit(event, payload.contains("payload") ? payload["payload"] : Json(nullptr)));
       }},
      {"test_fail", Runs::task, [](CommandContext&) -> Answer { return ErrorText{"</script><b>\"'\u2028"}; }},
      {"test_drop_files", Runs::inline_on_main, test_drop_files_command},
  };
}

}  // namespace norvane

#endif
