/*
 * Pins down how the updater reads and compares the text it is given: version strings, signed
 * version labels, date-times and content lengths. Each test runs a table of inputs through one
 * parser or comparison and streams the offending input on failure, so a broken row can be
 * identified. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "updates/updater.h"
#include "updates/version.h"

namespace norvane::updates {
namespace {

TEST(Version, ReadsOnlyStrictSemanticVersions) {
  for (auto good : {"0.13.0", "1.2.3-beta.1", "1.2.3+build.5", "1.2.3-rc.1+x-y", "10.20.30", "1.0.0-0A.is.legal"})
    EXPECT_TRUE(parse_version(good)) << good;
  // Leading zeros are refused in numeric parts, so "1.2.3-01" fails while "1.0.0-0A.is.legal"
  // above passes because 0A contains a letter. The twenty-digit major number exceeds 64 bits and
  // must be rejected, not wrapped.
  for (auto bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
                   "v1.2.3", "1.2.3-a_b", " 1.2.3", "1.2.x", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(bad)) << bad;
  auto full = parse_version("1.2.3-rc.1+sha.5");
  // Stops the test here on a failed parse, since the next checks dereference the optional.
  ASSERT_TRUE(full);
  EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(full->build, "sha.5");
}

TEST(Version, OrdersByPrecedenceAndIgnoresBuildMetadata) {
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
  // Neighbours are compared in both directions, so a tie fails as well as a reversal. beta.2
  // before beta.11 requires numeric, not textual, comparison.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_TRUE(is_newer(*parse_version(ascending[i + 1]), *parse_version(ascending[i]))) << ascending[i + 1];
    EXPECT_FALSE(is_newer(*parse_version(ascending[i]), *parse_version(ascending[i + 1]))) << ascending[i];
  }
  EXPECT_FALSE(is_newer(*parse_version("0.13.0+later"), *parse_version("0.13.0")));
}

TEST(Version, ComparesASignedVersionWithTheAnnouncedOne) {
  struct Case {
    const char* signed_text;
    const char* announced;
    bool same;
  };
  // Build metadata counts here, unlike in is_newer: "1.2.0+a" does not match "1.2.0". Labels that
  // are not versions can still match, but case matters.
  for (auto [signed_text, announced, same] : std::initializer_list<Case>{
           {"v1.2.0", "1.2.0", true},  {"vv1.2.0", "v1.2.0", true}, {"1.2.1", "1.2.0", false},
           {"1.2.0+a", "1.2.0", false}, {"1.2.0-rc.1", "1.2.0", false}, {"release", "release", true},
           {"release", "Release", false}, {"", "1.2.0", false}})
    EXPECT_EQ(same_signed_version(signed_text, announced), same) << signed_text << " / " << announced;
}

TEST(Version, ReadsRfc3339DateTimes) {
  for (auto good : {"2026-12-16T10:00:00Z", "2026-12-16t10:00:00z", "2024-02-29T23:59:60.123+01:00",
                    "2026-12-16T10:00:00-23:59"})
    EXPECT_TRUE(is_rfc3339(good)) << good;
  // 2025 is not a leap year, so its 29 February fails where 2024's passes.
  for (auto bad : {"", "2026-12-16", "2026-12-16T10:00:00", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
                   "2026-12-16T24:00:00Z", "2026-12-16T10:00:00.Z", "2026-12-16T10:00:00+0100", "yesterday",
                   "2026-12-16 10:00:00Z"})
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
}

TEST(ContentLength, ReadsOnlyPlainDecimalNumbers) {
  struct Case {
    std::optional<std::string> header;
    std::optional<uint64_t> total;
  };
  // UINT64_MAX is the largest accepted value; one more gives nullopt. A length of 0 stays distinct
  // from an absent header.
  for (const auto& [header, total] : std::initializer_list<Case>{
           {"1024", 1024}, {"+1024", 1024}, {"0", 0}, {"18446744073709551615", UINT64_MAX},
           {"18446744073709551616", std::nullopt}, {"1,024", std::nullopt}, {"0x400", std::nullopt},
           {"-1", std::nullopt}, {"++1", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt},
           {"1 024", std::nullopt}, {std::nullopt, std::nullopt}})
    EXPECT_EQ(read_content_length(header), total) << header.value_or("(none)");
}

}  // namespace
}  // namespace norvane::updates
