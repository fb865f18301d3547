// The application context: everything the shell needs to know about the program, compiled in (config/ is turned
// into config_generated.cpp by the build) and built once, before the shell application exists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/capabilities.h"
#include "core/embedded_assets.h"
#include "core/invocation.h"
#include "core/url.h"

namespace norvane {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre_release;
};

struct ShellConfig {
  std::string product_name;
  std::string version_text;
  SemVer version;
  std::string identifier;
  std::vector<CspDirective> csp;
  bool dev_csp = false;
  std::string dev_url_text;
  ParsedUrl dev_url;
  std::string frontend_dist;  // relative to the native project's folder; read by the build only
  std::vector<std::string> icons;
  bool freeze_prototype = false;
  bool global_script_interface = false;
  Json plugins;  // {"updater": {"endpoints", "pubkey", "windows"}}
};

struct PackageInfo {
  std::string name;
  std::string version_text;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  ShellConfig config;
  std::unique_ptr<EmbeddedAssets> assets;
  PackageInfo package;
  CapabilitySet capabilities;
};

// Generated from config/.
void fill_generated_config(ShellConfig& config, PackageInfo& package, CapabilitySet& capabilities);

// Throws std::runtime_error when a compiled value does not parse.
std::unique_ptr<AppContext> build_app_context(std::unique_ptr<EmbeddedAssets> assets);
std::unique_ptr<AppContext> context_thread_body(std::unique_ptr<EmbeddedAssets> assets);

// The policy text: directives in order, "; " between them; extra sources go to the end of script-src.
std::string csp_text(const std::vector<CspDirective>& csp, const std::vector<std::string>& extra_script_sources = {});

// "1.2.3" or "1.2.3-beta.1" (build metadata after "+" is dropped).
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace norvane
