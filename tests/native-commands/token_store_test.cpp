/*
 * Checks the functions that keep the session token and the AI key, running them against an
 * in-memory store installed as the process-wide default. Calls go through the token and key
 * functions, and some tests then read the store directly to see which entry was used. Writes and
 * clears return an empty text on success and a prefixed error otherwise, while reads return a
 * value and an error side by side. The fixture gives each test an empty store and takes it away
 * afterwards; the last test runs without the fixture and installs a missing store itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/ai_key_store.h"
#include "commands/credential_store.h"
#include "commands/credential_store_memory.h"
#include "commands/token_store.h"

namespace norvane {
namespace {

class TokenStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<MemoryCredentialStore>();
    set_default_credential_store(store);
  }
  // Leaves no default store behind, so a later test cannot read this one's entries by accident.
  void TearDown() override { set_default_credential_store(nullptr); }
  std::shared_ptr<MemoryCredentialStore> store;
};

// One step of a token session: the operation, its argument, and what the store answers.
struct Step {
  enum Op { get, set, clear } op;
  std::string token;                    // for set
  std::optional<std::string> expected;  // for get
};

TEST_F(TokenStoreTest, RefusesATokenWithAControlCharacterAndKeepsTheStoredOne) {
  ASSERT_EQ(token_set("kept"), "");
  // Covers control characters below U+0020, DEL, and the C1 range, which takes two bytes in UTF-8:
  // C2 85 is U+0085 and C2 9F is U+009F, the last one. U+00A0 (C2 A0) comes right after it and is
  // accepted in the table test below. The length 3 keeps the NUL inside the first token.
  for (const std::string& token : {std::string("a\0b", 3), std::string("line\n"), std::string("cr\r"),
                                   std::string("tab\t"), std::string("esc\x1b[2J"), std::string("del\x7f"),
                                   std::string("next line \xc2\x85"), std::string("\xc2\x9f")}) {
    EXPECT_EQ(token_set(token), "credential store: the token holds a control character") << token;
  }
  EXPECT_EQ(token_get().token, "kept");
}

TEST_F(TokenStoreTest, OperationsFollowOneAnotherAsTheTableSays) {
  // Each step works on what the earlier ones left, so moving or adding one changes what later gets
  // must expect. The expected value is only compared for get; set and clear just have to succeed.
  const std::vector<Step> steps = {
      {Step::get, "", std::nullopt},           // before any set: null, not an error
      {Step::clear, "", std::nullopt},         // clearing a missing entry succeeds
      {Step::set, "tok-1", std::nullopt},
      {Step::get, "", "tok-1"},
      {Step::set, "  tok 2 with spaces ", std::nullopt},  // stored unchanged, not trimmed
      {Step::get, "", "  tok 2 with spaces "},
      {Step::set, "", std::nullopt},           // an empty token is a token
      {Step::get, "", ""},
      {Step::set, "é ☃ \xc2\xa0 𝄞", std::nullopt},  // text beyond ASCII, U+00A0 next to the C1 controls included
      {Step::get, "", "é ☃ \xc2\xa0 𝄞"},
      {Step::clear, "", std::nullopt},
      {Step::clear, "", std::nullopt},         // twice in a row
      {Step::get, "", std::nullopt},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (step.op) {
      case Step::get: {
        TokenRead read = token_get();
        EXPECT_EQ(read.error, "");
        // Compares optionals, so a missing token (nullopt) and a stored empty one stay different
        // results.
        EXPECT_EQ(read.token, step.expected);
        break;
      }
      case Step::set: EXPECT_EQ(token_set(step.token), ""); break;
      case Step::clear: EXPECT_EQ(token_clear(), ""); break;
    }
  }
}

TEST_F(TokenStoreTest, KeepsTheTokenUnderTheApplicationsServiceAndUser) {
  ASSERT_EQ(token_set("abc"), "");
  CredentialRead read = store->read("com.norvane", "session-token");
  EXPECT_EQ(read.status, CredentialStatus::done);
  EXPECT_EQ(read.secret, "abc");
  EXPECT_EQ(store->size(), 1u);
}

TEST_F(TokenStoreTest, ReportsEveryStoreFailureWithTheCredentialStorePrefix) {
  ASSERT_EQ(token_set("kept"), "");
  // From here on the store's operations fail with this text, until an empty text switches the
  // failure off again.
  store->fail_with("the keyring is locked");
  TokenRead read = token_get();
  EXPECT_EQ(read.error, "credential store: the keyring is locked");
  EXPECT_EQ(read.token, std::nullopt);
  EXPECT_EQ(token_set("new"), "credential store: the keyring is locked");
  EXPECT_EQ(token_clear(), "credential store: the keyring is locked");
  store->fail_with("");
  EXPECT_EQ(token_get().token, "kept");  // a failed write or clear leaves the entry as it was
}

TEST_F(TokenStoreTest, RefusesATokenOverTheBoundAndWritesNothing) {
  // The bound itself is allowed: 16384 bytes are stored, and 16385 are refused below.
  EXPECT_EQ(token_set(std::string(kMaxTokenBytes, 'x')), "");
  ASSERT_EQ(token_clear(), "");
  // Taken after the accepted write and its clear, so the comparison below sees only the refused
  // call. An unchanged count shows that the length is checked before the store is touched.
  size_t calls = store->calls();
  EXPECT_EQ(token_set(std::string(kMaxTokenBytes + 1, 'x')),
            "credential store: the token is longer than 16384 bytes");
  EXPECT_EQ(store->calls(), calls);
  EXPECT_EQ(token_get().token, std::nullopt);
}

TEST_F(TokenStoreTest, ErrorTextsNeverCarryTheToken) {
  store->fail_with("backend refused");
  std::string error = token_set("secret-value-123");
  EXPECT_EQ(error.find("secret-value-123"), std::string::npos);
}

// The AI provider's key lives beside the session token in an entry of its own: neither write nor clear reaches the
// other, and its refusals name the key.
TEST_F(TokenStoreTest, KeepsTheAiKeyApartFromTheSessionToken) {
  ASSERT_EQ(token_set("session"), "");
  ASSERT_EQ(ai_key_get().secret, std::nullopt);
  ASSERT_EQ(ai_key_set("sk-provider é"), "");
  EXPECT_EQ(store->read("com.norvane", "ai-api-key").secret, "sk-provider é");
  EXPECT_EQ(token_get().token, "session");
  // Clears the token while both entries exist, so the key read next proves that the clear was
  // limited to its own entry.
  ASSERT_EQ(token_clear(), "");
  EXPECT_EQ(ai_key_get().secret, "sk-provider é");
  ASSERT_EQ(ai_key_clear(), "");
  ASSERT_EQ(ai_key_clear(), "");
  EXPECT_EQ(ai_key_get().secret, std::nullopt);
  // Both values are cleared by now, so an entry left over under another name would show up here.
  EXPECT_EQ(store->size(), 0u);

  ASSERT_EQ(ai_key_set("kept"), "");
  EXPECT_EQ(ai_key_set("sk\r\nX-Injected: 1"), "credential store: the key holds a control character");
  // The key has its own, smaller bound: 4097 bytes are refused here, although a token of that
  // length would fit.
  EXPECT_EQ(ai_key_set(std::string(kMaxAiKeyBytes + 1, 'k')), "credential store: the key is longer than 4096 bytes");
  // Neither refused write replaced the stored key.
  EXPECT_EQ(ai_key_get().secret, "kept");
  store->fail_with("the keyring is locked");
  EXPECT_EQ(ai_key_get().error, "credential store: the keyring is locked");
}

TEST(TokenStoreUnavailable, EveryCommandFailsWithTheReasonTheStoreWasMissing) {
  // Without the fixture nothing resets this afterwards; tests that use the fixture are unaffected,
  // as their SetUp installs a store of its own.
  set_default_credential_store(nullptr, "Cannot connect to the session bus");
  const std::string expected = "credential store: no credential store is available (Cannot connect to the session bus)";
  EXPECT_EQ(token_get().error, expected);
  EXPECT_EQ(token_set("x"), expected);
  EXPECT_EQ(token_clear(), expected);
  EXPECT_EQ(ai_key_get().error, expected);
  EXPECT_EQ(ai_key_set("x"), expected);
  EXPECT_EQ(ai_key_clear(), expected);
}

}  // namespace
}  // namespace norvane
