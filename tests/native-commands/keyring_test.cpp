// Runs against the real Secret Service (gnome-keyring in a private D-Bus session, see with-keyring.sh).
#include <gtest/gtest.h>
#include <cstdlib>

#include "commands/credential_store.h"
#include "commands/token_store.h"

namespace norvane {
namespace {

// The suite installs the system store once, before its first test, and both fixture tests then
// work on the same keyring, so each sets up the entries it relies on itself.
class KeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An empty optional means the store was installed; otherwise it holds the reason, which is
    // only dereferenced when the assertion fails.
    auto reason = install_system_credential_store();
    ASSERT_FALSE(reason.has_value()) << *reason;
  }
};

TEST_F(KeyringTest, TokenOperationsRoundTripThroughTheSecretService) {
  // Starts from a known state, since the keyring may already hold an entry; clearing succeeds
  // either way.
  ASSERT_EQ(token_clear(), "");
  EXPECT_EQ(token_get().token, std::nullopt);
  EXPECT_EQ(token_get().error, "");
  ASSERT_EQ(token_set("first"), "");
  EXPECT_EQ(token_get().token, "first");
  ASSERT_EQ(token_set("second"), "");  // replaces, not adds
  EXPECT_EQ(token_get().token, "second");
  // The explicit length 10 (3 + 1 + 6) keeps the bytes after the NUL. Without it the string would
  // end at "nul" and hold no control character.
  EXPECT_EQ(token_set(std::string("nul\0inside", 10)), "credential store: the token holds a control character");
  EXPECT_EQ(token_get().token, "second");
  ASSERT_EQ(token_set("é ☃ 𝄞"), "");
  EXPECT_EQ(token_get().token, "é ☃ 𝄞");
  EXPECT_EQ(token_clear(), "");
  EXPECT_EQ(token_clear(), "");
  EXPECT_EQ(token_get().token, std::nullopt);
}

// Runs in a process of its own (see CMakeLists.txt): the session bus connection is made once per process.
TEST(KeyringUnavailable, StartUpGivesTheReasonWhenNoSessionBusIsThere) {
  // Must come before the install call, which makes the connection; the final 1 overwrites an
  // address that is already set.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norvane-test-bus", 1);
  auto reason = install_system_credential_store();
  ASSERT_TRUE(reason.has_value());
  EXPECT_FALSE(reason->empty());
  std::string error = token_get().error;
  EXPECT_EQ(error, "credential store: no credential store is available (" + *reason + ")");
  EXPECT_EQ(token_set("x"), error);
  EXPECT_EQ(token_clear(), error);
}

TEST_F(KeyringTest, OtherEntriesOfTheStoreAreLeftAlone) {
  auto store = default_credential_store();
  // Shares the service name with the session token and differs only in the user, so a clear that
  // matched on the service alone would remove it too.
  ASSERT_EQ(store->write("com.norvane", "other-user", "keep").status, CredentialStatus::done);
  ASSERT_EQ(token_set("t"), "");
  ASSERT_EQ(token_clear(), "");
  CredentialRead other = store->read("com.norvane", "other-user");
  EXPECT_EQ(other.status, CredentialStatus::done);
  EXPECT_EQ(other.secret, "keep");
  EXPECT_EQ(store->remove("com.norvane", "other-user").status, CredentialStatus::done);
  // The second removal finds nothing, which shows that the first one really deleted the entry and
  // left the keyring without it.
  EXPECT_EQ(store->remove("com.norvane", "other-user").status, CredentialStatus::missing);
}

}  // namespace
}  // namespace norvane
