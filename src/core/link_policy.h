// The one rule for addresses that leave the application: only secure web pages and mail addresses open, each with
// the system's default program; nothing but our own origin loads in the window.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "core/url.h"

namespace norvane {

inline constexpr const char* kNotAValidLink = "Not a valid link";
inline constexpr const char* kLinkTooLong = "The link is too long";
inline constexpr const char* kLinkWithCredentials = "Links with a user name or password are not opened";
inline constexpr const char* kTooManyLinks = "Too many links were opened at once; wait a moment";
// Real addresses are far shorter; a longer one is either a mistake or meant to hide something from the reader.
inline constexpr size_t kMaxLinkBytes = 8192;

// Opens an address with the system's default handler; answers the handler's error text, or "" on success.
class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;
  virtual std::string open(const std::string& address) = 0;
};

// Hands addresses on to another opener, at most `burst` within any `window`: a page script cannot flood the desktop
// with browser windows. Beyond that it answers kTooManyLinks and opens nothing.
class PacedOpener final : public ExternalOpener {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit PacedOpener(std::unique_ptr<ExternalOpener> inner, size_t burst = 3,
                       std::chrono::milliseconds window = std::chrono::seconds(1),
                       Clock clock = std::chrono::steady_clock::now);
  std::string open(const std::string& address) override;

 private:
  std::unique_ptr<ExternalOpener> inner_;
  size_t burst_;
  std::chrono::milliseconds window_;
  Clock clock_;
  std::mutex mutex_;
  std::deque<std::chrono::steady_clock::time_point> recent_;
};

// The parsed address, or the refusal text.
std::variant<ParsedUrl, std::string> check_link(std::string_view text);

// The command body: "" when the address was handed to the opener, else the refusal or the opener's text.
std::string open_external(ExternalOpener& opener, std::string_view url);

void open_link_quietly(ExternalOpener& opener, std::string_view text);

// The main window's navigation policy: true lets the page navigate; anything else is handed to the opener quietly.
bool navigation_allowed(ExternalOpener& opener, std::string_view address);

}  // namespace norvane
