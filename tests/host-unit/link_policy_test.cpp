/*
 * Checks which addresses may leave the application, in what form, and how fast. The first table
 * feeds raw text to check_link and compares either the normalised address or the refusal text.
 * Later tests put a RecordingOpener behind open_external, open_link_quietly, PacedOpener and
 * navigation_allowed, so that what was really handed out can be compared with what the call
 * answered. Time in the pacing test comes from a variable, so nothing there sleeps.
 */
#include <gtest/gtest.h>

#include "core/link_policy.h"
#include "core/url.h"
#include "fake_app.h"

namespace norvane {
namespace {

// One string covers both results of check_link, so a case that is refused when it should pass
// fails with the refusal text in the message.
struct LinkCase {
  const char* text;
  const char* outcome;  // the normalised address, or the refusal
};

class CheckLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(CheckLink, OpensOnlySecurePagesAndMailAddresses) {
  auto checked = check_link(GetParam().text);
  // check_link answers a variant: a ParsedUrl when the link may be opened, otherwise the refusal
  // as a string.
  std::string outcome = std::holds_alternative<ParsedUrl>(checked) ? std::get<ParsedUrl>(checked).href
                                                                   : std::get<std::string>(checked);
  EXPECT_EQ(outcome, GetParam().outcome) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    LinkPolicy, CheckLink,
    ::testing::Values(LinkCase{"HTTPS://EXAMPLE.COM", "https://example.com/"},
                      LinkCase{"https://example.com:443/a/./b/../c?q=1 2#frag", "https://example.com/a/c?q=1%202#frag"},
                      LinkCase{"  https://example.com/x\n", "https://example.com/x"},
                      LinkCase{"https:example.com", "https://example.com/"},
                      LinkCase{"https://bücher.example/", "https://xn--bcher-kva.example/"},
                      LinkCase{"https://user:pw@example.com:8443/", "Links with a user name or password are not opened"},
                      LinkCase{"https://user@evil.example/", "Links with a user name or password are not opened"},
                      LinkCase{"https://trusted.example%40x:@evil.example/", "Links with a user name or password are not opened"},
                      LinkCase{"https://@example.com/", "https://example.com/"},
                      LinkCase{"https://example.com/a@b", "https://example.com/a@b"},
                      LinkCase{"https://0x7f.1/", "https://127.0.0.1/"},
                      LinkCase{"mailto:someone@example.com", "mailto:someone@example.com"},
                      LinkCase{"MAILTO:a@b.c?subject=Hi there", "mailto:a@b.c?subject=Hi%20there"},
                      LinkCase{"http://x.org", "Links that start with http: are not opened"},
                      LinkCase{"javascript:alert(1)", "Links that start with javascript: are not opened"},
                      LinkCase{"JavaScript:alert(1)", "Links that start with javascript: are not opened"},
                      LinkCase{"file:///etc/passwd", "Links that start with file: are not opened"},
                      LinkCase{"norvane://app/index.html", "Links that start with norvane: are not opened"},
                      LinkCase{"example.com", "Not a valid link"},
                      LinkCase{"", "Not a valid link"},
                      LinkCase{"/w/abc", "Not a valid link"},
                      LinkCase{"https://", "Not a valid link"},
                      LinkCase{"https://exa mple.com/", "Not a valid link"},
                      LinkCase{"https://example.com:99999/", "Not a valid link"},
                      LinkCase{"https://[::1/", "Not a valid link"},
                      LinkCase{"1https://example.com", "Not a valid link"}));

TEST(CheckLink, RefusesAddressesOverTheLengthBound) {
  std::string fits = "https://example.com/" + std::string(kMaxLinkBytes - 20, 'a');
  ASSERT_EQ(fits.size(), kMaxLinkBytes);
  EXPECT_TRUE(std::holds_alternative<ParsedUrl>(check_link(fits)));
  EXPECT_EQ(std::get<std::string>(check_link(fits + "a")), "The link is too long");
  // Short as text, but each space becomes three bytes in the address the opener would be given.
  std::string grows = "https://example.com/" + std::string(kMaxLinkBytes / 2, ' ') + "x";
  // The closing "x" matters: spaces at the very end would be trimmed, as the table above shows,
  // and the address would not grow.
  EXPECT_EQ(std::get<std::string>(check_link(grows)), "The link is too long");
}

struct PaceStep {
  int at_ms;
  const char* outcome;  // "" when opened
};

TEST(PacedOpener, OpensAFewAtOnceAndRefusesTheRestUntilTheWindowHasPassed) {
  auto recorder = std::make_unique<testing::RecordingOpener>();
  // Taken before ownership moves into the PacedOpener; it stays usable because opener lives until
  // the end of the test.
  auto* recorded = recorder.get();
  std::chrono::steady_clock::time_point now{};
  // The clock reads now by reference, so each assignment in the loop moves the opener's time.
  PacedOpener opener(std::move(recorder), 3, std::chrono::seconds(1), [&] { return now; });
  // With three per second, 0, 10 and 20 fill the window. At 1000 the opening at 0 is exactly one
  // second old and no longer counts; at 1005 those at 10, 20 and 1000 still do. The refusals at 30
  // and 999 must not count either, or 1000 would be refused.
  const PaceStep steps[] = {{0, ""},    {10, ""},   {20, ""}, {30, kTooManyLinks}, {999, kTooManyLinks},
                            {1000, ""}, {1005, kTooManyLinks}, {1010, ""}, {1020, ""}, {1021, kTooManyLinks}};
  size_t expected_opened = 0;
  for (const PaceStep& step : steps) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(step.at_ms);
    EXPECT_EQ(opener.open("https://example.com/"), step.outcome) << "at " << step.at_ms << " ms";
    if (!*step.outcome) ++expected_opened;
  }
  // A refused step must not reach the inner opener, so it holds only the six addresses whose
  // outcome was empty.
  EXPECT_EQ(recorded->addresses().size(), expected_opened);
}

TEST(OpenExternal, HandsTheNormalisedAddressToTheOpener) {
  testing::RecordingOpener opener;
  EXPECT_EQ(open_external(opener, "HTTPS://EXAMPLE.COM"), "");
  EXPECT_EQ(opener.addresses(), std::vector<std::string>{"https://example.com/"});
}

TEST(OpenExternal, OpensNothingItRefuses) {
  testing::RecordingOpener opener;
  EXPECT_EQ(open_external(opener, "http://x.org"), "Links that start with http: are not opened");
  // The quiet form gives the caller no refusal, so the empty record is the only evidence that
  // nothing was opened.
  open_link_quietly(opener, "javascript:alert(1)");
  open_link_quietly(opener, "not a link");
  EXPECT_TRUE(opener.addresses().empty());
}

TEST(OpenExternal, TheQuietFormDropsTheOpenersFailure) {
  testing::RecordingOpener opener;
  opener.failure = "no handler";
  open_link_quietly(opener, "mailto:a@b.c");
  // The address is recorded although the opener answered a failure: the link was handed over and
  // only the answer was dropped.
  EXPECT_EQ(opener.addresses(), std::vector<std::string>{"mailto:a@b.c"});
}

// The two results are separate: a page may load here, be refused but handed to the opener, or be
// refused with nothing opened.
struct NavigationCase {
  const char* address;
  bool allowed;
  const char* opened;  // "" when nothing is handed to the opener
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, StaysOnOurOriginAndHandsSecureLinksOut) {
  testing::RecordingOpener opener;
  EXPECT_EQ(navigation_allowed(opener, GetParam().address), GetParam().allowed);
  std::vector<std::string> expected;
  if (*GetParam().opened) expected.push_back(GetParam().opened);
  EXPECT_EQ(opener.addresses(), expected);
}

// Path, query and fragment do not matter on our own origin, but another host under the same scheme
// is refused and not handed out either.
INSTANTIATE_TEST_SUITE_P(
    LinkPolicy, Navigation,
    ::testing::Values(NavigationCase{"norvane://app/index.html", true, ""},
                      NavigationCase{"norvane://app/w/abc/p/def?x=1#y", true, ""},
                      NavigationCase{"norvane://other/index.html", false, ""},
                      NavigationCase{"https://example.com/page", false, "https://example.com/page"},
                      NavigationCase{"mailto:a@b.c", false, "mailto:a@b.c"},
                      NavigationCase{"http://example.com/", false, ""},
                      NavigationCase{"http://norvane.localhost/", false, ""},
                      NavigationCase{"about:blank", false, ""},
                      NavigationCase{"data:text/html,<script>alert(1)</script>", false, ""}));

}  // namespace
}  // namespace norvane
