/*
 * Decides which addresses may leave the application and limits how fast they are opened. Commands
 * and page navigation both pass through check_link, and only an address it accepts reaches the
 * opener, in its parsed form. PacedOpener wraps another opener and keeps the times of recent
 * openings.
 */
#include "core/link_policy.h"

#include "core/web_origin.h"

namespace norvane {

PacedOpener::PacedOpener(std::unique_ptr<ExternalOpener> inner, size_t burst, std::chrono::milliseconds window,
                         Clock clock)
    : inner_(std::move(inner)), burst_(burst), window_(window), clock_(std::move(clock)) {}

std::string PacedOpener::open(const std::string& address) {
  {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
    // With a burst of 3 and a window of 1000 ms, openings at 0, 100 and 200 ms make one at 900 ms
    // fail; at 1000 ms the first has expired and there is room again. Refused attempts are not
    // recorded, so they do not lengthen the wait.
    if (recent_.size() >= burst_) return kTooManyLinks;
    recent_.push_back(now);
  }
  // Called outside the lock, so a slow handler does not hold up other callers' pacing check.
  return inner_->open(address);
}

std::variant<ParsedUrl, std::string> check_link(std::string_view text) {
  if (text.size() > kMaxLinkBytes) return std::string(kLinkTooLong);
  auto url = parse_url(text);
  if (!url) return std::string(kNotAValidLink);
  if (url->scheme != "https" && url->scheme != "mailto") return "Links that start with " + url->scheme + ": are not opened";
  // Credentials in an address are either leaked secrets or a disguise ("https://trusted.example@evil.example/").
  if (url->has_userinfo) return std::string(kLinkWithCredentials);
  // Percent-encoding can make the normalised form longer than the text it came from.
  if (url->href.size() > kMaxLinkBytes) return std::string(kLinkTooLong);
  return *url;
}

std::string open_external(ExternalOpener& opener, std::string_view url) {
  auto checked = check_link(url);
  if (auto* refusal = std::get_if<std::string>(&checked)) return *refusal;
  return opener.open(std::get<ParsedUrl>(checked).href);
}

void open_link_quietly(ExternalOpener& opener, std::string_view text) {
  auto checked = check_link(text);
  if (auto* url = std::get_if<ParsedUrl>(&checked)) opener.open(url->href);
}

bool navigation_allowed(ExternalOpener& opener, std::string_view address) {
  auto url = parse_url(address);
  if (url && url->scheme == kAssetScheme && url->host == kAssetHost) return true;
  // The navigation is refused even when the link opens outside; an address that fails the check is
  // dropped without a message.
  open_link_quietly(opener, address);
  return false;
}

}  // namespace norvane
