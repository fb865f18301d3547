// The host's own commands through its command handler and table, on a fake application object.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "commands/clipboard_image.h"
#include "commands/credential_store.h"
#include "commands/credential_store_memory.h"
#include "commands/file_drop.h"
#include "commands/save_dialog.h"
#include "core/dispatcher.h"
#include "core/native_commands.h"
#include "mirror/smoke.h"
#include "temp_folder.h"

namespace norvane {
namespace {

using norvane::testing::TempFolder;

class NoOpener final : public ExternalOpener {
 public:
  std::string open(const std::string&) override { return "not in these tests"; }
};

// Stands in for the application: it records emitted events, has no windows and ignores exit
// requests. Its pools are the host's own types, so command code may run on other threads than the
// test's.
class FakeApp final : public AppHandle {
 public:
  // Records the event even when emit_works is false, so a test can make the emission fail and
  // still see what was sent. The payload is kept as dumped text, which lets tests compare the
  // exact JSON.
  bool emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex);
    emitted.emplace_back(std::string(event), payload.dump());
    return emit_works;
  }
  void request_exit(int) override {}
  std::shared_ptr<WindowHandle> window(std::string_view) override { return nullptr; }
  ExternalOpener& opener() override { return no_opener; }
  TaskPool& pool() override { return task_pool; }
  BlockingPool& blocking_pool() override { return blocking_; }
  TaskPool& serial_pool() override { return serial_; }

  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> emitted;
  bool emit_works = true;
  NoOpener no_opener;
  TaskPool task_pool{2};
  BlockingPool blocking_;
  TaskPool serial_{1};
};

// Answers at once with the scripted choice and logs each suggested name, so a test can tell both
// what was proposed and whether the dialog was opened at all.
class ScriptedDialog final : public SaveDialog {
 public:
  SaveChoice choose(const std::string& suggested) override {
    std::lock_guard lock(mutex);
    asked.push_back(suggested);
    return answer;
  }
  std::mutex mutex;
  std::vector<std::string> asked;
  // Cancelled is the default, so save_file writes nothing unless a test scripts a chosen path.
  SaveChoice answer{SaveChoice::Kind::cancelled, {}, {}};
};

// Sends commands through handle_invocation and the host's table, as a real call would go. The app,
// store and dialog are new for each test; only the default credential store is shared by the
// process.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_shared<FakeApp>();
    app->states().manage(std::make_shared<DropState>());
    // The explicit type registers the fake as a SaveDialog; deduced from the pointer, the type
    // would be ScriptedDialog.
    app->states().manage<SaveDialog>(dialog);
    set_default_credential_store(store);
  }
  // The default store outlives the fixture, so it is reset here to keep one test's entries from
  // reaching the next.
  void TearDown() override { set_default_credential_store(nullptr); }

  // Sends one call and waits (bounded) for its one answer.
  Answer call(const std::string& name, Payload payload = Json::object(), Headers headers = {}) {
    // The promise is shared with the respond callback, so an answer that arrives after the wait
    // below has given up still finds it alive. A second answer to the same call would make
    // set_value throw.
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    Invocation invocation;
    invocation.name = name;
    invocation.payload = std::move(payload);
    invocation.headers = std::move(headers);
    invocation.window_label = "main";
    invocation.respond = [answer](Answer a) { answer->set_value(std::move(a)); };
    // The capability set is empty: these tests expect the host's own commands to answer without
    // any grant.
    handle_invocation(*app, CapabilitySet{}, host_commands(), std::move(invocation));
    // The bound turns a lost answer into a failure of this test instead of a hang. The error
    // returned after it gives the caller's comparison something to print.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << name << " never answered";
      return ErrorText{"no answer"};
    }
    return future.get();
  }

  // Gives a fixed text for an answer that is no error, so a comparison fails readably instead of
  // dereferencing null.
  static std::string error_of(const Answer& answer) {
    const auto* error = std::get_if<ErrorText>(&answer);
    return error ? error->text : "(no error)";
  }
  // Puts the error text into the result when the answer is not JSON, so a failed comparison shows
  // why the command refused.
  static std::string json_of(const Answer& answer) {
    const auto* json = std::get_if<Json>(&answer);
    return json ? json->dump() : "(not JSON: " + error_of(answer) + ")";
  }

  std::shared_ptr<FakeApp> app;
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
};

TEST_F(CommandsTest, TokenCommandsReadReplaceAndForgetTheToken) {
  EXPECT_EQ(json_of(call("token_get")), "null");
  EXPECT_EQ(json_of(call("token_set", Json{{"token", "abc"}})), "null");
  EXPECT_EQ(json_of(call("token_get")), R"("abc")");
  EXPECT_EQ(json_of(call("token_clear")), "null");
  // Clearing twice is deliberate: a missing entry counts as cleared.
  EXPECT_EQ(json_of(call("token_clear")), "null");
  EXPECT_EQ(json_of(call("token_get")), "null");
}

TEST_F(CommandsTest, AiKeyCommandsKeepTheKeyInItsOwnEntry) {
  EXPECT_EQ(json_of(call("ai_key_get")), "null");
  // The extra user key names the session token's entry. It must not redirect the write, which the
  // token_get and the direct store read below confirm.
  EXPECT_EQ(json_of(call("ai_key_set", Json{{"key", "sk-1"}, {"user", "session-token"}})), "null");
  EXPECT_EQ(json_of(call("ai_key_get")), R"("sk-1")");
  EXPECT_EQ(json_of(call("token_get")), "null");
  EXPECT_EQ(store->read("com.norvane", "ai-api-key").secret, "sk-1");
  EXPECT_EQ(error_of(call("ai_key_set", Json::object())),
            "invalid args `key` for command `ai_key_set`: command ai_key_set missing required key key");
  EXPECT_EQ(json_of(call("ai_key_clear")), "null");
  EXPECT_EQ(json_of(call("ai_key_get")), "null");
}

TEST_F(CommandsTest, NamesMatchExactly) {
  EXPECT_EQ(error_of(call("Token_get")), "Command Token_get not found");
  // The two spaces in the expected text are the trailing one of the name and the message's own, so
  // the name is reported untrimmed.
  EXPECT_EQ(error_of(call("token_get ")), "Command token_get  not found");
  // A count of zero shows that neither name reached a credential command.
  EXPECT_EQ(store->calls(), 0u);
}

TEST_F(CommandsTest, TokenSetWithoutATokenFailsAndWritesNothing) {
  EXPECT_EQ(error_of(call("token_set", Json::object())),
            "invalid args `token` for command `token_set`: command token_set missing required key token");
  // rfind with position 0 can only match at the start, so this is a prefix test. The wording after
  // the prefix, which depends on the type found, is left open.
  EXPECT_EQ(error_of(call("token_set", Json{{"token", 5}})).rfind("invalid args `token` for command `token_set`: ", 0),
            0u);
  EXPECT_EQ(error_of(call("token_set", Json{{"token", nullptr}})).rfind("invalid args `token` for command", 0), 0u);
  EXPECT_EQ(store->calls(), 0u);
}

TEST_F(CommandsTest, AnUndeclaredKeyBesideTheTokenIsIgnored) {
  EXPECT_EQ(json_of(call("token_set", Json{{"token", "t"}, {"service", "evil"}})), "null");
  CredentialRead read = store->read("com.norvane", "session-token");
  EXPECT_EQ(read.secret, "t");
  // One entry in total means the service key in the payload created nothing elsewhere.
  EXPECT_EQ(store->size(), 1u);
}

TEST_F(CommandsTest, AnUnavailableStoreFailsEveryTokenCommand) {
  // Replaces the store from SetUp with none and a reason; each command must then fail with that
  // reason in parentheses.
  set_default_credential_store(nullptr, "no session bus");
  for (const auto& [name, payload] : std::vector<std::pair<std::string, Json>>{
           {"token_get", Json::object()}, {"token_set", Json{{"token", "x"}}}, {"token_clear", Json::object()},
           {"ai_key_get", Json::object()}, {"ai_key_set", Json{{"key", "x"}}}, {"ai_key_clear", Json::object()}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of(call(name, payload)), "credential store: no credential store is available (no session bus)");
  }
}

TEST_F(CommandsTest, AStoredTokenThatIsNotTextComesBackMended) {
  // Writes straight to the store, bypassing token_set. The byte 0xff cannot occur in UTF-8, so
  // reading has to replace it with U+FFFD for the answer to be valid JSON text.
  store->write("com.norvane", "session-token", "ok\xff");
  EXPECT_EQ(json_of(call("token_get")), "\"ok\uFFFD\"");
}

TEST_F(CommandsTest, DroppedFilesAreReadByIdAsRawBytes) {
  TempFolder dir;
  // The folder comes first and is dropped from the list, yet the file gets id 1-0: the second
  // number counts the kept files, not the paths given. The explicit length 5 keeps the trailing
  // NUL of the content.
  register_file_drop(*app, 412, 230.5, {dir.folder("skipped"), dir.file("photo.png", std::string("\x89PNG\0", 5))});
  ASSERT_EQ(app->emitted.size(), 1u);
  EXPECT_EQ(app->emitted[0].first, "norvane://file-drop");
  // Compares the whole payload, key order included. The coordinate 412 appears as 412.0 because
  // positions are sent as floating-point numbers.
  EXPECT_EQ(app->emitted[0].second, R"({"x":412.0,"y":230.5,"files":[{"id":"1-0","name":"photo.png","size":5}]})");

  Answer answer = call("dropped_file_read", Json{{"id", "1-0"}});
  const auto* raw = std::get_if<RawBytes>(&answer);
  ASSERT_NE(raw, nullptr) << error_of(answer);
  EXPECT_EQ(std::string(raw->bytes.begin(), raw->bytes.end()), std::string("\x89PNG\0", 5));
  // The payload names the file, never its path.
  EXPECT_EQ(app->emitted[0].second.find(dir.root()), std::string::npos);
}

TEST_F(CommandsTest, TwoReadsOfOneIdAtTheSameTimeBothGetTheBytes) {
  TempFolder dir;
  register_file_drop(*app, 0, 0, {dir.file("big.bin", std::string(1 << 20, 'b'))});
  // Both calls use the same id on threads of their own, so a read that used up the entry would
  // make the other one fail. The 1 MiB file (1 << 20 bytes) gives the two reads time to overlap.
  auto one = std::async(std::launch::async, [&] { return call("dropped_file_read", Json{{"id", "1-0"}}); });
  auto two = std::async(std::launch::async, [&] { return call("dropped_file_read", Json{{"id", "1-0"}}); });
  for (auto* answer : {&one, &two}) {
    Answer a = answer->get();
    const auto* raw = std::get_if<RawBytes>(&a);
    // Leaving early here is sound: a future from std::async waits in its destructor, so the other
    // call ends before the folder and the fixture go away.
    ASSERT_NE(raw, nullptr) << error_of(a);
    EXPECT_EQ(raw->bytes.size(), 1u << 20);
  }
}

TEST_F(CommandsTest, OnlyTheLatestDropCanBeRead) {
  TempFolder dir;
  register_file_drop(*app, 0, 0, {dir.file("a", "a")});
  // A drop with nothing readable still replaces the one before it: no event is sent, but id 1-0
  // stops working.
  register_file_drop(*app, 0, 0, {dir.path("missing")});
  EXPECT_EQ(app->emitted.size(), 1u);  // the empty drop sent nothing
  // Covers the replaced id, the id a first file of the second drop would have had, two path-like
  // variants of a once valid id, and the empty text. They get the same answer, so the caller
  // cannot tell an old id from an invented one.
  for (const char* id : {"1-0", "2-0", "../1-0", "1-0/", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(error_of(call("dropped_file_read", Json{{"id", id}})), "Not a dropped file");
  }
  // A number is refused while the arguments are read, before any lookup, hence the different
  // message.
  EXPECT_EQ(error_of(call("dropped_file_read", Json{{"id", 1}})).rfind("invalid args `id` for command", 0), 0u);
}

TEST_F(CommandsTest, AFailedEmissionLeavesTheDropRegistered) {
  TempFolder dir;
  app->emit_works = false;
  register_file_drop(*app, 1, 2, {dir.file("a", "abc")});
  Answer answer = call("dropped_file_read", Json{{"id", "1-0"}});
  // The file stays readable although emit returned false, so registration does not depend on the
  // event being delivered.
  ASSERT_NE(std::get_if<RawBytes>(&answer), nullptr) << error_of(answer);
}

TEST_F(CommandsTest, SaveFileWithAJsonBodyOpensNoDialog) {
  EXPECT_EQ(error_of(call("save_file", Json{{"bytes", "abc"}})), "The file bytes must be sent as a raw body");
  // The body type is checked before the user is asked for a place to save.
  EXPECT_TRUE(dialog->asked.empty());
}

TEST_F(CommandsTest, SaveFileAnswersTrueWhenWrittenAndFalseWhenCancelled) {
  TempFolder dir;
  // Decodes to notes/2024/report.md, of which only the last part, report.md, is suggested.
  // Decoding has to come before the split, since the separators are themselves encoded.
  Headers headers = {{"x-file-name", "notes%2F2024%2Freport.md"}};
  // The dialog still holds its default answer here, so this is the cancelled case, answered with
  // false and not with an error.
  EXPECT_EQ(json_of(call("save_file", RawBytes{{'h', 'i'}}, headers)), "false");
  dialog->answer = {SaveChoice::Kind::chosen, dir.path("out.md"), {}};
  EXPECT_EQ(json_of(call("save_file", RawBytes{{'h', 'i'}}, headers)), "true");
  EXPECT_EQ(dialog->asked, (std::vector<std::string>{"report.md", "report.md"}));
  std::ifstream in(dir.path("out.md"));
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "hi");
}

TEST_F(CommandsTest, SaveFileWithoutANameSuggestsTheDefault) {
  EXPECT_EQ(json_of(call("save_file", RawBytes{})), "false");
  // This header holds raw bytes beyond ASCII instead of percent-encoded ones; it is treated like a
  // missing name and does not fail the call.
  EXPECT_EQ(json_of(call("save_file", RawBytes{}, {{"x-file-name", "caf\xc3\xa9"}})), "false");
  EXPECT_EQ(dialog->asked, (std::vector<std::string>{"Norvane export", "Norvane export"}));
}

// A clipboard holding the given picture, or none.
class FakeClipboard final : public ClipboardImageReader {
 public:
  explicit FakeClipboard(std::optional<std::vector<uint8_t>> png) : png_(std::move(png)) {}
  std::optional<std::vector<uint8_t>> read_png() override { return png_; }

 private:
  std::optional<std::vector<uint8_t>> png_;
};

TEST_F(CommandsTest, ClipboardImageAnswersThePictureAsRawBytesAndNullWithoutOne) {
  // No reader is registered yet, and that too answers null, just like a reader that finds no
  // picture.
  EXPECT_EQ(json_of(call("clipboard_image")), "null");
  app->states().manage<ClipboardImageReader>(std::make_shared<FakeClipboard>(std::nullopt));
  EXPECT_EQ(json_of(call("clipboard_image")), "null");
  // Registers a reader of the same type again; the command has to use the latest one.
  app->states().manage<ClipboardImageReader>(std::make_shared<FakeClipboard>(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  Answer answer = call("clipboard_image");
  const auto* raw = std::get_if<RawBytes>(&answer);
  ASSERT_NE(raw, nullptr) << error_of(answer);
  EXPECT_EQ(raw->bytes, (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
}

TEST_F(CommandsTest, SaveFilePassesTheSystemsTextOn) {
  TempFolder dir;
  dialog->answer = {SaveChoice::Kind::chosen, dir.path("no-such-folder/x"), {}};
  // The chosen path lies in a folder that does not exist, so opening the file fails with ENOENT,
  // and its text reaches the caller without a prefix.
  EXPECT_EQ(error_of(call("save_file", RawBytes{{'x'}})), "No such file or directory");
}

}  // namespace
}  // namespace norvane

namespace norvane {
namespace {

// Keeps the channel messages in the order they arrive and drops both numbers. The lock allows
// deliveries from other threads.
class RecordingSink final : public ChannelSink {
 public:
  void deliver(uint64_t, uint64_t, std::string message) override {
    std::lock_guard lock(mutex);
    messages.push_back(std::move(message));
  }
  std::mutex mutex;
  std::vector<std::string> messages;
};

// Adds what the update commands look up in the app: the held update, the updater's settings and a
// sink for progress messages.
class UpdateCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    // Must run first, because it creates the app that the lines below register their states with.
    CommandsTest::SetUp();
    app->states().manage(pending);
    ShellConfig config;
    config.product_name = "Norvane";
    config.version_text = "0.13.0";
    // The endpoint is on the loopback address, so a request made by mistake would stay on this
    // machine.
    config.plugins = Json::parse(R"({"updater": {"endpoints": ["https://127.0.0.1:1/latest.json"], "pubkey": "a2V5"}})");
    // The program path decides whether the install counts as self-contained. One under /usr does
    // not, so root stays empty, and the refusal test below relies on that.
    fill_updater_setup(*setup, config, "/usr/bin/norvane");
    app->states().manage(setup);
  }
  // Builds its own invocation because call() sets no channel sink, which the progress argument
  // needs.
  Answer install() {
    Invocation invocation;
    invocation.name = "update_install";
    invocation.payload = Json{{"onProgress", "__CHANNEL__:7"}};
    invocation.window_label = "main";
    invocation.channel_sink = sink;
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    invocation.respond = [answer](Answer a) { answer->set_value(std::move(a)); };
    handle_invocation(*app, CapabilitySet{}, host_commands(), std::move(invocation));
    return future.get();
  }
  std::shared_ptr<updates::Pending> pending = std::make_shared<updates::Pending>();
  std::shared_ptr<UpdaterSetup> setup = std::make_shared<UpdaterSetup>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(UpdateCommandsTest, ReadTheUpdaterBlockOfTheConfiguration) {
  EXPECT_EQ(setup->settings.endpoints, std::vector<std::string>{"https://127.0.0.1:1/latest.json"});
  EXPECT_EQ(setup->settings.pubkey, "a2V5");
  // Joins the product name and version text from the configuration in SetUp, followed by the
  // platform.
  EXPECT_EQ(setup->settings.http.user_agent, "Norvane/0.13.0 (linux-x86_64)");
  EXPECT_FALSE(setup->root) << "a program under /usr is not a self-contained install";
}

TEST_F(UpdateCommandsTest, CheckAnswersNullInSmokeModeAndKeepsTheHeldUpdate) {
  // Registering a SmokeLog is what turns smoke mode on for the command.
  app->states().manage(std::make_shared<SmokeLog>());
  // Holds a version newer than the running 0.13.0, so a null answer shows that the check was
  // skipped, and the record must survive it.
  pending->update = updates::UpdateRecord{"0.14.0", std::nullopt, "https://x/", "sig", {}, {}};
  EXPECT_EQ(json_of(call("update_check")), "null");
  EXPECT_TRUE(pending->update);
}

TEST_F(UpdateCommandsTest, InstallRefusesWithoutAnUpdateOrASelfContainedInstall) {
  // Nothing is held yet, and that is reported first even though this install could not be updated
  // anyway. With an update held, the same call gets as far as the install check.
  EXPECT_EQ(error_of(install()), updates::kNothingPending);
  pending->update = updates::UpdateRecord{"0.14.0", std::nullopt, "https://x/", "sig", {}, {}};
  EXPECT_EQ(error_of(install()), updates::kManagedElsewhere);
  // Both refusals come before any progress is sent.
  EXPECT_TRUE(sink->messages.empty());
  // Goes through call(), which passes no onProgress. The missing argument is reported although an
  // update is held, so arguments are read before the install check.
  EXPECT_EQ(error_of(call("update_install", Json::object())).rfind("invalid args `onProgress`", 0), 0u);
}

}  // namespace
}  // namespace norvane
