/*
 * Pins the configuration compiled into the host: identity, version, content policy, updater block
 * and command grants. Most tests build a fresh context from empty embedded assets and compare its
 * fields with literal values, so a deliberate change to one of those values has to be repeated
 * here. No state is shared between the tests, so their order does not matter. The last test calls
 * the version parser directly, without a context.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "core/app_context.h"

namespace norvane {
namespace {

std::unique_ptr<AppContext> context() { return build_app_context(std::make_unique<EmbeddedAssets>()); }

TEST(CompiledConfiguration, CarriesTheIdentityAndVersion) {
  auto built = context();
  EXPECT_EQ(built->config.product_name, "Norvane");
  EXPECT_EQ(built->config.identifier, "com.norvane");
  EXPECT_EQ(built->config.version_text, "0.13.0");
  // Read from the parsed version, not the text, so "0.13.0" must also have been split into
  // numbers.
  EXPECT_EQ(built->config.version.minor, 13u);
  EXPECT_EQ(built->package.name, "Norvane");
  EXPECT_EQ(built->package.package_name, "norvane");
  EXPECT_TRUE(built->package.authors.empty());
  EXPECT_EQ(built->package.description.find("Norvane desktop app ("), 0u);
  EXPECT_NE(built->package.description.find(" 2), ts-2026-11-25-1"), std::string::npos);
}

TEST(CompiledConfiguration, HasThePolicyTextExactly) {
  std::string policy = csp_text(context()->config.csp);
  EXPECT_EQ(policy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; style-src 'self' "
            "'unsafe-inline'; img-src 'self' https: blob: data:; media-src 'self' https: blob:; font-src 'self' "
            "data:; connect-src 'self' ipc: qbsql: https: wss:");
  EXPECT_FALSE(context()->config.dev_csp);
}

TEST(CompiledConfiguration, AddsScriptDigestsToScriptSrcOnly) {
  // The digests follow the configured sources in the order given, and "; worker-src" straight
  // after them shows that nothing else joins the directive.
  std::string policy = csp_text(context()->config.csp, {"'sha256-a'", "'sha256-b'"});
  EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' 'sha256-a' 'sha256-b'; worker-src"), std::string::npos);
}

TEST(CompiledConfiguration, NamesTheAssetFolderDevelopmentAddressAndIcons) {
  auto built = context();
  EXPECT_EQ(built->config.frontend_dist, "../../web/dist-desktop");
  EXPECT_EQ(built->config.dev_url.href, "http://localhost:5175/");
  // Only the window's own form: the bundle's .icns and .ico entries are for other systems.
  EXPECT_EQ(built->config.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"}));
  EXPECT_FALSE(built->config.freeze_prototype);
  EXPECT_FALSE(built->config.global_script_interface);
}

TEST(CompiledConfiguration, HoldsOnlyTheUpdaterBlockInItsKeyOrder) {
  auto built = context();
  ASSERT_EQ(built->config.plugins.size(), 1u);
  const Json& updater = built->config.plugins["updater"];
  std::vector<std::string> keys;
  for (auto& [key, value] : updater.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  std::string feed = updater["endpoints"][0];
  EXPECT_EQ(feed.rfind("https://", 0), 0u);
  // The suffix is exactly 30 characters long, so the two numbers change together. A feed shorter
  // than that would make the subtraction wrap and substr throw.
  EXPECT_EQ(feed.substr(feed.size() - 30), "/downloads/desktop/latest.json");
  EXPECT_EQ(updater["windows"].dump(), R"({"installMode":"passive"})");

  std::string pubkey = updater["pubkey"];
  EXPECT_EQ(pubkey.size(), 152u);
  gsize length = 0;
  guchar* decoded = g_base64_decode(pubkey.c_str(), &length);
  // The decoded bytes are copied by length, as they may hold zeros, and before g_free releases
  // GLib's buffer.
  std::string file(reinterpret_cast<char*>(decoded), length);
  g_free(decoded);
  // The key line starts just after the first newline. Without a newline, npos + 1 wraps to 0 and
  // the check below would see "un" instead of "RW" and fail.
  auto newline = file.find('\n');
  EXPECT_EQ(file.rfind("untrusted comment: minisign public key ", 0), 0u);
  EXPECT_EQ(file.back(), '\n');
  EXPECT_EQ(file.substr(newline + 1, 2), "RW");  // the Ed25519 key line
}

TEST(CompiledConfiguration, GrantsExactlyTheSixShellCommandsToWindowMain) {
  auto built = context();
  std::vector<std::string> names;
  for (auto& [name, grants] : built->capabilities.allowed) {
    names.push_back(name);
    // ASSERT rather than EXPECT, because the next lines index grants[0].
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
  }
  EXPECT_EQ(names, (std::vector<std::string>{"plugin:event|listen", "plugin:event|unlisten", "plugin:window|minimize",
                                             "plugin:window|set_focus", "plugin:window|set_theme",
                                             "plugin:window|show"}));
}

TEST(CompiledConfiguration, ReadsVersionsAsSemanticVersions) {
  EXPECT_TRUE(parse_semver("0.13.0"));
  EXPECT_EQ(parse_semver("1.2.3-beta.1+build")->pre_release, "beta.1");
  // In turn: empty text, missing parts, a letter for a number, a leading zero, an empty
  // pre-release after "-", and an empty middle part.
  for (auto bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1..3"}) EXPECT_FALSE(parse_semver(bad)) << bad;
}

}  // namespace
}  // namespace norvane
