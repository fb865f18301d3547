// The self-contained install: {root}/versions/{version}/ holds one release with the program `norvane` at its top,
// and {root}/current is a symbolic link to the running one. Only such an install updates itself; a program
// anywhere else (a system package, a build tree) leaves that to whoever put it there.
//
// Installing a release, so that a kill at any point leaves `current` wholly old or wholly new:
//   1. the package arrives in a 0700 folder {root}/.update-XXXXXX (mkdtemp), and is unpacked there;
//   2. the unpacked tree is flushed and renamed to versions/{version};
//   3. a new link is made beside it and renamed over `current` (rename is atomic), and {root} flushed.
// The old release's folder and any staging folder left by a killed install go when the next start cleans up.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updates/archive.h"

namespace norvane::updates {

inline constexpr const char* kProgramName = "norvane";
inline constexpr const char* kNoProgram = "binary for the current target not found in the archive";
inline constexpr const char* kNoStagingFolder = "failed to create temporary directory";

// Called as each step is done ("downloaded", "verified", "extracted", "moved", "linked", "switched"); tests stop
// the process there.
using StepHook = std::function<void(std::string_view step)>;

// The install's root when `program` (the resolved /proc/self/exe) lies in one that this user owns and may write.
std::optional<std::filesystem::path> self_contained_root(const std::filesystem::path& program);

// Creates {root}/.update-XXXXXX; empty on failure.
std::filesystem::path make_staging_folder(const std::filesystem::path& root);

// Steps 1 (unpacking) to 3, from a package already verified. Empty answer: `current` names `version`.
std::string install_release(const std::filesystem::path& root, const std::filesystem::path& staging,
                            const std::filesystem::path& package, const std::string& version,
                            const ArchiveLimits& limits, const StepHook& hook);

// At start: removes every versions/* folder but the one `current` names, and leftover staging folders.
void remove_old_releases(const std::filesystem::path& root);

}  // namespace norvane::updates
