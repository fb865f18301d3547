/*
 * Drives update_check against a loopback HTTPS host that serves a feed written by the test. Each
 * check returns an answer with an error or optional update details, and also changes the shared
 * Pending record that update_install later reads. The tests pin both results together: a failure
 * keeps the earlier update, a check that finds nothing clears it, and a newer release replaces it.
 * Endpoint rules, smoke mode and proxy variables are covered as well.
 */
#include "support.h"

namespace norvane::updates {
namespace {

using namespace testing;
using nlohmann::json;

// Gives these tests their own suite name. The fixture is built anew for each test, so host, key
// and Pending are not shared between them.
class Check : public FeedTest {};

// Each row edits a valid 0.14.0 feed in one respect, while the running version is 0.13.0. By
// semantic version order 0.13.0-rc.1 comes before 0.13.0, so that feed offers no update. Status
// 204 means no update without an error, whereas 500 is an error.
TEST_F(Check, ReadsTheFeedIntoAnAnswerAndPending) {
  struct Case {
    const char* what;
    // Receives a copy of the valid feed and returns the edited one, so a row's change cannot leak
    // into the next row.
    std::function<json(json)> feed;
    std::string query;
    std::optional<std::string> version;  // none: no update
    std::optional<std::string> notes;
    std::string error;
  };
  // The message names the platform this build targets, so the expected text is put together from
  // kTarget.
  const std::string no_platform =
      std::string("the platform `") + kTarget + "` was not found in the response's `platforms` object";
  std::vector<Case> cases = {
      {"newer", [](json f) { return f; }, "", "0.14.0", "Faster start", ""},
      {"no notes", [](json f) { f.erase("notes"); return f; }, "", "0.14.0", std::nullopt, ""},
      {"no date", [](json f) { f.erase("pub_date"); return f; }, "", "0.14.0", "Faster start", ""},
      {"top-level package", [this](json f) {
         f.erase("platforms");
         f["url"] = host.url() + "/updates/package.zip";
         f["signature"] = "c2ln";
         return f;
       }, "", "0.14.0", "Faster start", ""},
      {"equal version", [](json f) { f["version"] = "0.13.0"; return f; }, "", std::nullopt, std::nullopt, ""},
      {"older version", [](json f) { f["version"] = "0.12.9"; return f; }, "", std::nullopt, std::nullopt, ""},
      {"its own pre-release", [](json f) { f["version"] = "0.13.0-rc.1"; return f; }, "", std::nullopt, std::nullopt, ""},
      {"204", [](json f) { return f; }, "?status=204", std::nullopt, std::nullopt, ""},
      {"500", [](json f) { return f; }, "?status=500", std::nullopt, std::nullopt, kNoValidRelease},
      {"no url", [](json f) { f["platforms"][kTarget].erase("url"); return f; }, "", {}, {},
       "the `url` field was not set on the updater response"},
      {"no signature", [](json f) { f["platforms"][kTarget].erase("signature"); return f; }, "", {}, {},
       "the `signature` field was not set on the updater response"},
      {"no entry for this platform", [](json f) {
         f["platforms"] = {{"windows-x86_64", f["platforms"][kTarget]}};
         return f;
       }, "", {}, {}, no_platform},
      {"no package at all", [](json f) { f.erase("platforms"); return f; }, "", {}, {},
       "the `url` field was not set on the updater response"},
      {"bad pub_date", [](json f) { f["pub_date"] = "Tuesday"; return f; }, "", {}, {},
       "the `pub_date` field of the updater response is not an RFC 3339 date and time"},
      {"no version", [](json f) { f.erase("version"); return f; }, "", {}, {},
       "the `version` field was not set on the updater response"},
      {"version not semantic", [](json f) { f["version"] = "0.14"; return f; }, "", {}, {},
       "the `version` field of the updater response is not a semantic version"},
      {"http package", [this](json f) {
         f["platforms"][kTarget]["url"] = "http://127.0.0.1:1/updates/package.zip";
         return f;
       }, "", {}, {}, "the update's download address must use https"},
  };
  for (const auto& c : cases) {
    write_feed(c.feed(feed("0.14.0")));
    // Filled again for each row with a version that is neither the running one nor any the feed
    // offers, so that a kept, a cleared and a replaced record can be told apart.
    pending.update = UpdateRecord{"0.13.5", std::nullopt, "https://x/", "sig", {}, {}};
    CheckAnswer answer = update_check(pending, settings(c.query), running, false, true);
    EXPECT_EQ(answer.error, c.error) << c.what;
    // In rows with an error the version and notes are left empty and are not compared; only the
    // error and the kept record count.
    if (!c.error.empty()) {
      ASSERT_TRUE(pending.update) << c.what;
      EXPECT_EQ(pending.update->version, "0.13.5") << c.what << ": a failed check leaves Pending alone";
      continue;
    }
    if (!c.version) {
      EXPECT_FALSE(answer.info) << c.what;
      EXPECT_FALSE(pending.update) << c.what << ": finding nothing forgets the earlier update";
      continue;
    }
    ASSERT_TRUE(answer.info) << c.what;
    EXPECT_EQ(answer.info->version, *c.version) << c.what;
    EXPECT_EQ(answer.info->notes, c.notes) << c.what;
    EXPECT_TRUE(answer.info->can_install) << c.what;
    ASSERT_TRUE(pending.update) << c.what;
    EXPECT_EQ(pending.update->version, *c.version) << c.what;
    // The same address is expected whether the package came from the `platforms` entry or from the
    // top level of the feed.
    EXPECT_EQ(pending.update->url, host.url() + "/updates/package.zip") << c.what;
  }
}

// An http endpoint is refused even on loopback. In the last case the feed is valid and only the
// host's authority is missing from the settings, so the failure comes from the certificate check;
// its text is not pinned down.
TEST_F(Check, RefusesEndpointsItMayNotUse) {
  UpdaterSettings none = settings();
  none.endpoints.clear();
  EXPECT_EQ(update_check(pending, none, running, false, true).error, kNoEndpoints);
  UpdaterSettings plain = settings();
  plain.endpoints = {"http://127.0.0.1:1/downloads/desktop/latest.json"};
  EXPECT_EQ(update_check(pending, plain, running, false, true).error, kInsecureEndpoint);
  UpdaterSettings untrusted = settings();
  untrusted.http.ca_file.clear();  // the system's authorities do not know the loopback host
  write_feed(feed("0.14.0"));
  EXPECT_NE(update_check(pending, untrusted, running, false, true).error, "");
}

// Runs the three outcomes in sequence on one Pending: 0.14.0 is found and held, a 503 leaves it
// held, and a feed naming the running 0.13.0 drops it. The install at the end confirms the drop,
// and must return before it reports any progress.
TEST_F(Check, KeepsAnEarlierUpdateThroughAFailureAndForgetsItWhenNoneIsFound) {
  write_feed(feed("0.14.0"));
  ASSERT_TRUE(update_check(pending, settings(), running, false, true).info);
  EXPECT_EQ(update_check(pending, settings("?status=503"), running, false, true).error, kNoValidRelease);
  ASSERT_TRUE(pending.update);
  EXPECT_EQ(pending.update->version, "0.14.0");

  write_feed(feed("0.13.0"));
  EXPECT_FALSE(update_check(pending, settings(), running, false, true).info);
  TempDir root;
  EXPECT_EQ(update_install(pending, root.path, running, [](const Progress&) { ADD_FAILURE(); }), kNothingPending);
}

TEST_F(Check, InSmokeModeAnswersNothingAndSendsNoRequest) {
  // Stands where the update host would be, and would record a line for a connection even if the
  // TLS handshake got nowhere.
  Listener listener;
  UpdaterSettings s = settings();
  s.endpoints = {"https://127.0.0.1:" + std::to_string(listener.port()) + "/downloads/desktop/latest.json"};
  pending.update = UpdateRecord{"0.14.0", std::nullopt, "https://x/", "sig", {}, {}};
  CheckAnswer answer = update_check(pending, s, running, true, true);
  EXPECT_EQ(answer.error, "");
  EXPECT_FALSE(answer.info);
  EXPECT_TRUE(pending.update) << "the held update stays";
  EXPECT_TRUE(listener.lines().empty());
}

TEST_F(Check, GoesThroughTheEnvironmentsProxyUnlessNoProxyNamesTheHost) {
  write_feed(feed("0.14.0"));
  // Declared before the variables that point to it, so they are unset before the listener stops.
  Listener proxy;
  ScopedEnv through("HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port()));
  EXPECT_NE(update_check(pending, settings(), running, false, true).error, "") << "the proxy refuses the tunnel";
  auto port = host.url().substr(host.url().rfind(':') + 1);
  ASSERT_EQ(proxy.lines().size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The rest of
  // the request line, with the HTTP version, is left open.
  EXPECT_EQ(proxy.lines()[0].rfind("CONNECT 127.0.0.1:" + port + " ", 0), 0u) << proxy.lines()[0];

  // HTTPS_PROXY is still set here, so the success and the unchanged line count show that NO_PROXY
  // takes precedence.
  ScopedEnv skip("NO_PROXY", "127.0.0.1");
  EXPECT_TRUE(update_check(pending, settings(), running, false, true).info);
  EXPECT_EQ(proxy.lines().size(), 1u);
}

}  // namespace
}  // namespace norvane::updates
