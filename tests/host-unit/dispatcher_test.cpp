/*
 * Sends commands through handle_invocation as the page would and checks the answers, which are
 * either JSON or an error text. The helper call() grants six shell commands, collects the answer
 * through a promise and waits for it, since task commands answer from a pool thread. What a
 * command did is read from the fake app: opened addresses, exit codes, window requests and
 * listeners. A table pins the error texts, single tests cover arguments, grants, tasks and
 * channels, and the capability and caller checks are also called directly.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/caller_check.h"
#include "core/capabilities.h"
#include "core/dispatcher.h"
#include "core/test_commands.h"
#include "fake_app.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;

// Each name gets one grant: true limits it to our own content, and "main" is the window label it
// holds for. These are the names that the compiled configuration is tested for.
CapabilitySet granted_six() {
  CapabilitySet set;
  for (auto name : {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|minimize", "plugin:window|set_focus",
                    "plugin:window|set_theme", "plugin:window|show"})
    set.allowed[name].push_back({true, {"main"}});
  return set;
}

// Messages arrive on a pool thread, hence the lock. Both vectors grow together, so entry i of each
// belongs to the same message.
class CollectingSink final : public ChannelSink {
 public:
  void deliver(uint64_t, uint64_t index, std::string message) override {
    std::lock_guard lock(mutex);
    indexes.push_back(index);
    messages.push_back(Json::parse(message));
  }
  std::mutex mutex;
  std::vector<uint64_t> indexes;
  std::vector<Json> messages;
};

// One call through the handler; waits for the answer, which a task gives from a pool thread.
Answer call(AppHandle& app, std::string name, Payload payload = Json::object(), std::string label = "main",
            std::shared_ptr<ChannelSink> sink = nullptr) {
  // Promise and counter are shared with the respond callback, which may be copied or run on
  // another thread and so must not depend on this function's locals.
  auto answer = std::make_shared<std::promise<Answer>>();
  auto answered = std::make_shared<std::atomic<int>>(0);
  Invocation invocation;
  invocation.name = std::move(name);
  invocation.payload = std::move(payload);
  invocation.window_label = std::move(label);
  invocation.webview_id = 1;
  invocation.channel_sink = std::move(sink);
  invocation.respond = [answer, answered](Answer result) {
    // A promise takes one value and throws on a second set_value. The counter lets the first
    // answer through and drops later ones.
    if (answered->fetch_add(1) == 0) answer->set_value(std::move(result));
  };
  handle_invocation(app, granted_six(), host_commands(), std::move(invocation));
  // Taking the future after the call loses nothing: an inline command has already stored its
  // answer in the promise by now.
  auto future = answer->get_future();
  EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
  return future.get();
}

// An answer of another kind gives a placeholder, so the comparison in the test fails with a
// readable text instead of reading a missing value.
std::string error_of(const Answer& answer) {
  auto* error = std::get_if<ErrorText>(&answer);
  return error ? error->text : "(no error)";
}

// The placeholder is a JSON string, not null, so an error cannot pass a test that expects a null
// answer.
Json json_of(const Answer& answer) {
  auto* json = std::get_if<Json>(&answer);
  return json ? *json : Json("(not JSON)");
}

struct ErrorCase {
  const char* what;
  std::string name;
  Json args;
  std::string error;
};

class CallsThatFail : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CallsThatFail, AnswerTheirTextAndRunNothing) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  // The counter outlives single tests, so it is compared with its value before the call and not
  // with zero.
  uint64_t runs_before = test_body_runs;
  EXPECT_EQ(error_of(call(app, GetParam().name, GetParam().args)), GetParam().error);
  // Arguments are checked before the body starts, for task commands as well as inline ones.
  EXPECT_EQ(test_body_runs, runs_before);
  EXPECT_TRUE(app.recording_opener.addresses().empty());
  EXPECT_TRUE(app.exit_codes().empty());
}

// Names are matched exactly and quoted unchanged, so "token_get " leaves two blanks in its text.
// An argument list that is not an object reads like one with no keys and gives the missing-key
// text. A shell command without a grant is refused before its arguments matter, and the text turns
// "plugin:window|hide" into "window.hide". The bad event name gets further, because listen is
// granted, and fails in the argument check.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, CallsThatFail,
    ::testing::Values(
        ErrorCase{"capital_first_letter", "Token_get", Json::object(), "Command Token_get not found"},
        ErrorCase{"trailing_blank", "token_get ", Json::object(), "Command token_get  not found"},
        ErrorCase{"empty_name", "", Json::object(), "Command  not found"},
        ErrorCase{"hostile_name", "<img src=x onerror=alert(1)>", Json::object(),
                  "Command <img src=x onerror=alert(1)> not found"},
        ErrorCase{"number_for_url", "open_external", Json{{"url", 5}},
                  "invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string"},
        ErrorCase{"null_for_url", "open_external", Json{{"url", nullptr}},
                  "invalid args `url` for command `open_external`: invalid type: null, expected a string"},
        ErrorCase{"list_for_url", "open_external", Json{{"url", Json::array({"https://x.org"})}},
                  "invalid args `url` for command `open_external`: invalid type: sequence, expected a string"},
        ErrorCase{"missing_url", "open_external", Json::object(),
                  "invalid args `url` for command `open_external`: command open_external missing required key url"},
        ErrorCase{"arguments_not_an_object", "open_external", Json::array({"https://x.org"}),
                  "invalid args `url` for command `open_external`: command open_external missing required key url"},
        ErrorCase{"wrong_type_in_a_task", "test_sleep", Json{{"ms", "ten"}},
                  "invalid args `ms` for command `test_sleep`: invalid type: string \"ten\", expected u64"},
        ErrorCase{"negative_number_in_a_task", "test_sleep", Json{{"ms", -1}},
                  "invalid args `ms` for command `test_sleep`: invalid value: integer `-1`, expected u64"},
        ErrorCase{"not_a_channel", "test_channel", Json{{"count", 1}, {"onMessage", "7"}},
                  "invalid args `onMessage` for command `test_channel`: invalid type: string \"7\", expected a "
                  "channel"},
        ErrorCase{"shell_command_not_granted", "plugin:window|hide", Json::object(), "window.hide not allowed"},
        ErrorCase{"emitting_from_the_page", "plugin:event|emit", Json{{"event", "qb://pause"}},
                  "event.emit not allowed"},
        ErrorCase{"updater_plugin", "plugin:updater|check", Json::object(), "updater.check not allowed"},
        ErrorCase{"bad_event_name", "plugin:event|listen", Json{{"event", "qb://pause\");alert(1)//"}, {"handler", 1}},
                  "invalid args `event` for command `listen`: Event name must include only alphanumeric "
                  "characters, `-`, `/`, `:` and `_`."}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Dispatcher, ARawBodyCarriesNoKeys) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  // The two bytes are not read as JSON or text; to a command that wants a key they count as an
  // empty object.
  auto answer = call(app, "open_external", RawBytes{{'h', 't'}});
  EXPECT_EQ(error_of(answer),
            "invalid args `url` for command `open_external`: command open_external missing required key url");
}

TEST(Dispatcher, KeysTheCommandDoesNotDeclareAreIgnored) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  auto answer = call(app, "open_external", Json{{"url", "HTTPS://EXAMPLE.COM"}, {"token", "x"}, {"extra", {1, 2}}});
  EXPECT_TRUE(json_of(answer).is_null());
  // The opener receives the normalised address: scheme and host in lower case and "/" as the path.
  EXPECT_EQ(app.recording_opener.addresses(), std::vector<std::string>{"https://example.com/"});
}

TEST(Dispatcher, OpenExternalAnswersTheRefusalAndTheOpenersText) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  EXPECT_EQ(error_of(call(app, "open_external", Json{{"url", "http://x.org"}})),
            "Links that start with http: are not opened");
  // Makes the fake opener fail. The first address was refused for its scheme, while this one
  // reaches the opener, whose text comes back unchanged.
  app.recording_opener.failure = "No application is registered as handling this file";
  EXPECT_EQ(error_of(call(app, "open_external", Json{{"url", "https://x.org"}})),
            "No application is registered as handling this file");
}

TEST(Dispatcher, CloseReadyWithNoCloseRequestedAnswersNullAndDoesNothing) {
  auto app = testing::app_with_close_state();
  // Null says that the command was answered, not that anything was closed.
  EXPECT_TRUE(json_of(call(*app, "close_ready")).is_null());
  EXPECT_TRUE(app->exit_codes().empty());
}

TEST(Dispatcher, CloseReadyEndsARequestedClose) {
  auto app = testing::app_with_close_state();
  close_requested(*app);
  call(*app, "close_ready");
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
}

TEST(Dispatcher, GrantedShellCommandsActOnTheCallingWindow) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  for (auto name : {"plugin:window|show", "plugin:window|set_focus", "plugin:window|minimize"})
    EXPECT_TRUE(json_of(call(app, name)).is_null()) << name;
  call(app, "plugin:window|set_theme", Json{{"value", "dark"}});
  // A null value is valid here and means following the system, recorded as "set_theme:system". An
  // unknown name is refused below, with the command named without its plugin prefix.
  call(app, "plugin:window|set_theme", Json{{"value", nullptr}});
  EXPECT_EQ(app.main->requests,
            (std::vector<std::string>{"show", "set_focus", "minimize", "set_theme:dark", "set_theme:system"}));
  EXPECT_EQ(error_of(call(app, "plugin:window|set_theme", Json{{"value", "blue"}})),
            "invalid args `value` for command `set_theme`: unknown variant `blue`, expected `light` or `dark`");
}

TEST(Dispatcher, GrantedShellCommandsAreRefusedToAnotherWindow) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  EXPECT_EQ(error_of(call(app, "plugin:window|show", Json::object(), "settings")), "window.show not allowed");
  // The refused call came from "settings"; the main window must not have been touched on its
  // behalf.
  EXPECT_TRUE(app.main->requests.empty());
}

TEST(Dispatcher, ListenRegistersAHandlerUntilUnlisten) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  // Two numbers are in play: 41 is the handler the page passes in, while event_id is the answer to
  // listen and the one that unlisten takes.
  uint64_t event_id = json_of(call(app, "plugin:event|listen", Json{{"event", "qb://pause"}, {"handler", 41}})).get<uint64_t>();
  ASSERT_EQ(app.listeners().of("qb://pause").size(), 1u);
  EXPECT_EQ(app.listeners().of("qb://pause")[0].handler_id, 41u);
  call(app, "plugin:event|unlisten", Json{{"event", "qb://pause"}, {"eventId", event_id}});
  EXPECT_TRUE(app.listeners().of("qb://pause").empty());
}

TEST(Dispatcher, TaskCommandsAnswerFromThePool) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  // A thousand bytes, each 7; the answer must report that length and that the body arrived raw.
  auto answer = call(app, "test_raw_length", RawBytes{std::vector<uint8_t>(1000, 7)});
  EXPECT_EQ(json_of(answer)["length"], 1000);
  EXPECT_EQ(json_of(answer)["raw"], true);
}

TEST(Dispatcher, ASlowTaskDoesNotDelayAnInlineCommand) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  std::promise<Answer> slow;
  Invocation sleeping;
  sleeping.name = "test_sleep";
  sleeping.payload = Json{{"ms", 2000}};
  sleeping.window_label = "main";
  // The callback holds a reference to the local promise, so the test has to wait for the slow
  // answer at its end, before the promise is destroyed.
  sleeping.respond = [&slow](Answer a) { slow.set_value(std::move(a)); };
  auto started = std::chrono::steady_clock::now();
  handle_invocation(app, granted_six(), host_commands(), std::move(sleeping));
  auto inline_answer = call(app, "test_echo", Json{{"text", "quick"}});
  // Had the echo queued behind the 2000 ms sleep, at least that time would have passed. 1500 ms
  // leaves room for a slow machine and still tells the two apart.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(json_of(inline_answer)["text"], "quick");
  slow.get_future().wait();
}

TEST(Dispatcher, ChannelMessagesFromAPoolThreadKeepTheirOrder) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  auto sink = std::make_shared<CollectingSink>();
  // The channel is passed as a string with this prefix; the table above shows a plain "7" being
  // refused.
  auto answer = call(app, "test_channel", Json{{"count", 100}, {"onMessage", "__CHANNEL__:9"}}, "main", sink);
  EXPECT_EQ(json_of(answer), 100);
  ASSERT_EQ(sink->indexes.size(), 100u);
  for (uint64_t i = 0; i < 100; ++i) {
    // The sink's index and the number in the message must both run from 0 to 99 in order of
    // arrival, so a swap in either is noticed.
    EXPECT_EQ(sink->indexes[i], i);
    EXPECT_EQ(sink->messages[i]["n"], i);
  }
}

TEST(Dispatcher, RecordsComeBackWithKeysInDeclarationOrder) {
  auto shared_app = std::make_shared<testing::FakeApp>();
  auto& app = *shared_app;
  auto answer = json_of(call(app, "test_echo", Json{{"text", "a"}}));
  // Comparing the dumped text checks the order of the keys too, which comparing single fields
  // would miss.
  EXPECT_EQ(answer.dump(), R"({"text":"a","thread":"main"})");
}

TEST(Capabilities, GrantOnlyListedCommandsToMatchingWindowsOfOurOwnContent) {
  // One condition changes at a time from the allowed call: content that is not our own, a label
  // that merely starts with "main", a command without a grant, and a name with a trailing blank.
  CapabilitySet set = granted_six();
  EXPECT_TRUE(capability_allows(set, "plugin:window|show", "main", true));
  EXPECT_FALSE(capability_allows(set, "plugin:window|show", "main", false));
  EXPECT_FALSE(capability_allows(set, "plugin:window|show", "mainx", true));
  EXPECT_FALSE(capability_allows(set, "plugin:window|close", "main", true));
  EXPECT_FALSE(capability_allows(set, "plugin:window|show ", "main", true));
}

}  // namespace
}  // namespace norvane

namespace norvane {
namespace {

TEST(CallerCheck, AcceptsOnlyOurOriginInWindowMain) {
  EXPECT_TRUE(caller_trusted("norvane://app", "main"));
  for (const char* origin : {"null", "norvane://app.evil", "norvane://appx", "norvane://app/", "NORVANE://APP",
                             "http://norvane.localhost", "https://example.com", ""})
    EXPECT_FALSE(caller_trusted(origin, "main")) << origin;
  EXPECT_FALSE(caller_trusted(nullptr, "main"));
  EXPECT_FALSE(caller_trusted("norvane://app", "settings"));
}

}  // namespace
}  // namespace norvane
