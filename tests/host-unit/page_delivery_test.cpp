/*
 * Checks the script text that carries events and channel messages into the page: the fixed call in
 * front, the JSON payload in the middle and the numbers around it, even when the payload holds
 * quotes, script tags or broken UTF-8.
 */
#include <gtest/gtest.h>

#include "core/page_delivery.h"

namespace norvane {
namespace {

const char* kHostile[] = {
    "\");alert(1)//",
    "</script><script>alert(1)</script>",
    "\u2028\u2029 line separators",
    "'; window.pwned = 1; '",
    "\\\"\\u0022 backslashes",
    "emoji 😀 and a control \x01 character"};

TEST(PageDelivery, EventScriptsCarryHostileTextOnlyAsJsonValues) {
  for (const char* text : kHostile) {
    Json payload = Json::object();
    payload["text"] = std::string(text);
    std::string script = event_script("qb://pause", payload, {3, 4});
    // Every byte is printable ASCII, so nothing can close the string or the call early.
    for (unsigned char c : script) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << script;
    std::string prefix = "window.__norvaneIpc&&window.__norvaneIpc.event(\"qb://pause\",";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    std::string suffix = ",[3,4])";
    ASSERT_EQ(script.substr(script.size() - suffix.size()), suffix);
    // What is left between prefix and suffix must parse on its own and give back the same text, so
    // the escaping has to be lossless as well as ASCII.
    std::string middle = script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
    EXPECT_EQ(Json::parse(middle)["text"], std::string(text));
  }
}

TEST(PageDelivery, ChannelScriptsNameTheChannelAndIndex) {
  EXPECT_EQ(channel_script(7, 0, "{\"n\":0}"), "window.__norvaneIpc&&window.__norvaneIpc.channel(7,0,{\"n\":0})");
}

TEST(PageDelivery, InvalidUtf8InAPayloadIsReplacedNotPassedOn) {
  Json payload = std::string("bad \xff byte");
  std::string script = event_script("e", payload, {1});
  // The byte ff never occurs in UTF-8, so it has to come out as the escape of U+FFFD.
  EXPECT_NE(script.find("\\ufffd"), std::string::npos);
}

}  // namespace
}  // namespace norvane
