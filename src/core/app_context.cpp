/*
 * Turns the compiled-in configuration into a parsed AppContext and renders a content security
 * policy as text. The raw texts are filled in first, because the development address and the
 * version are then parsed from them. If either does not parse, an exception leaves
 * build_app_context and no context is returned.
 */
#include "core/app_context.h"

#include <charconv>
#include <stdexcept>

namespace norvane {

std::optional<SemVer> parse_semver(std::string_view text) {
  // Build metadata goes first because it may hold a dash itself: in 1.2.3+a-b that dash must not
  // start a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  SemVer version;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (version.pre_release.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    size_t end = i < 2 ? text.find('.') : text.size();
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    std::string_view number = text.substr(0, end);
    if (number.size() > 1 && number[0] == '0') return std::nullopt;
    // For an unsigned target from_chars accepts no sign or leading space, and it reports a number
    // too large as an error instead of wrapping.
    auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), *parts[i]);
    if (error != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
    text = i < 2 ? text.substr(end + 1) : std::string_view{};
  }
  return version;
}

std::string csp_text(const std::vector<CspDirective>& csp, const std::vector<std::string>& extra_script_sources) {
  std::string text;
  for (const auto& directive : csp) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
    // Without a script-src directive the extra sources appear nowhere in the policy.
    if (directive.name == "script-src")
      for (const auto& source : extra_script_sources) text += " " + source;
  }
  return text;
}

std::unique_ptr<AppContext> build_app_context(std::unique_ptr<EmbeddedAssets> assets) {
  auto context = std::make_unique<AppContext>();
  fill_generated_config(context->config, context->package, context->capabilities);
  auto dev_url = parse_url(context->config.dev_url_text);
  if (!dev_url) throw std::runtime_error("the development address does not parse");
  context->config.dev_url = *dev_url;
  auto version = parse_semver(context->config.version_text);
  if (!version) throw std::runtime_error("the version is not a semantic version");
  context->config.version = *version;
  context->assets = std::move(assets);
  return context;
}

std::unique_ptr<AppContext> context_thread_body(std::unique_ptr<EmbeddedAssets> assets) {
  return build_app_context(std::move(assets));
}

}  // namespace norvane
