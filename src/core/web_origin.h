// Where the web application lives inside the host: its own secure custom scheme, one origin, and the two private
// schemes its page and workers call. Every check of "is this our own content" compares against these.
#pragma once

namespace norvane {

inline constexpr const char* kAssetScheme = "norvane";
inline constexpr const char* kAssetHost = "app";
inline constexpr const char* kWebOrigin = "norvane://app";
inline constexpr const char* kStartPage = "norvane://app/index.html";
inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kMirrorScheme = "qbsql";
inline constexpr const char* kMainWindowLabel = "main";

}  // namespace norvane
