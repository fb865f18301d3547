/*
 * Finds the root of a self-contained install, unpacks a package in a staging folder there, and
 * makes it the running release by replacing the `current` link. Staging lies inside the root so
 * that each move is a rename within the install. Tree, `versions` and root are flushed in that
 * order, each before or right after the step that relies on it. Cleanup trusts `current` alone to
 * tell which release stays.
 */
#include "updates/layout.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace norvane::updates {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kStagingPrefix = ".update-";

bool sync_path(const fs::path& path, bool folder) {
  // O_NOFOLLOW makes a symbolic link at the last component fail to open, so the flush cannot land
  // on something outside the tree.
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Files were flushed as they were written; the folders that name them are flushed here, deepest first.
bool sync_folders(const fs::path& top) {
  std::error_code error;
  // is_directory follows links, hence the separate is_symlink test; a link to a folder is passed
  // over. `top` is not among the iterator's entries and gets its own flush at the end.
  for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error) && !sync_path(it->path(), true)) return false;
  return !error && sync_path(top, true);
}

std::optional<fs::path> link_target(const fs::path& link) {
  std::error_code error;
  if (!fs::is_symlink(link, error)) return std::nullopt;
  fs::path target = fs::canonical(link, error);
  if (error) return std::nullopt;
  return target;
}

// Reads errno, so it has to come straight after the call that failed.
std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::optional<fs::path> self_contained_root(const fs::path& program) {
  std::error_code error;
  // For {root}/versions/1.4.0/norvane, `release` is {root}/versions/1.4.0 and two more steps up
  // give {root}. The layout alone is not enough: `current` must resolve to this same release.
  fs::path release = program.parent_path();
  fs::path versions = release.parent_path();
  if (program.filename() != kProgramName || versions.filename() != "versions") return std::nullopt;
  fs::path root = versions.parent_path();
  auto current = link_target(root / "current");
  if (!current || *current != fs::canonical(release, error) || error) return std::nullopt;
  struct stat info{};
  if (::stat(root.c_str(), &info) != 0 || info.st_uid != ::geteuid() || ::access(root.c_str(), W_OK) != 0 ||
      ::access(versions.c_str(), W_OK) != 0)
    return std::nullopt;
  return root;
}

fs::path make_staging_folder(const fs::path& root) {
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and `pattern` then
  // holds the name of the folder it made.
  std::string pattern = (root / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

std::string install_release(const fs::path& root, const fs::path& staging, const fs::path& package,
                            const std::string& version, const ArchiveLimits& limits, const StepHook& hook) {
  // The version becomes one folder name under `versions`, so a separator or a dot name that would
  // lead elsewhere is refused before anything is unpacked.
  if (version.empty() || version.find('/') != std::string::npos || version == "." || version == "..")
    return kNotAnArchive;
  fs::path tree = staging / "tree";
  if (std::string failed = extract_zip(package, tree, limits); !failed.empty()) return failed;
  // lstat does not follow links, so a symbolic link named like the program is refused too.
  struct stat program{};
  if (::lstat((tree / kProgramName).c_str(), &program) != 0 || !S_ISREG(program.st_mode)) return kNoProgram;
  // The folder becomes versions/{version} and must be readable by whoever runs it.
  if (::chmod(tree.c_str(), 0755) != 0 || !sync_folders(tree)) return failure("The update could not be flushed");
  if (hook) hook("extracted");

  fs::path versions = root / "versions";
  fs::path release = versions / version;
  std::error_code error;
  // weakly_canonical is used because `release` may not exist yet. On a match the running folder is
  // left untouched, and the fresh tree stays in staging for the caller to remove.
  auto current = link_target(root / "current");
  if (current && *current == fs::weakly_canonical(release, error)) {
    // An earlier install got as far as the switch; what `current` names was verified then.
    return "";
  }
  if (fs::exists(fs::symlink_status(release, error))) {
    // Left by an install killed before its switch: nothing runs from it, so it moves aside and goes with staging.
    if (::rename(release.c_str(), (staging / "replaced").c_str()) != 0) return failure("The update could not be moved into place");
  }
  if (::rename(tree.c_str(), release.c_str()) != 0) return failure("The update could not be moved into place");
  // Flushed before the switch, so that after a power loss `current` cannot name a folder whose
  // entry never reached the disk.
  if (!sync_path(versions, true)) return failure("The update could not be flushed");
  if (hook) hook("moved");

  // The target is relative, as in versions/1.4.0, and resolves from the folder holding the link.
  // It is therefore right only once the link sits in the root. rename replaces the old link itself
  // and does not follow it.
  fs::path link = staging / "current";
  if (::symlink((fs::path("versions") / version).c_str(), link.c_str()) != 0) return failure("The update could not be linked");
  if (hook) hook("linked");
  if (::rename(link.c_str(), (root / "current").c_str()) != 0) return failure("The update could not be linked");
  if (!sync_path(root, true)) return failure("The update could not be flushed");
  if (hook) hook("switched");
  return "";
}

void remove_old_releases(const fs::path& root) {
  std::error_code error;
  auto current = link_target(root / "current");
  if (!current) return;
  for (const auto& entry : fs::directory_iterator(root / "versions", error)) {
    // A failed comparison sets the error and keeps the folder, so doubt never deletes a release.
    // Without a resolvable `current` nothing is removed at all.
    std::error_code same_error;
    if (!fs::equivalent(entry.path(), *current, same_error) && !same_error) fs::remove_all(entry.path(), same_error);
  }
  for (const auto& entry : fs::directory_iterator(root, error)) {
    std::error_code remove_error;
    if (entry.path().filename().string().starts_with(kStagingPrefix)) fs::remove_all(entry.path(), remove_error);
  }
}

}  // namespace norvane::updates
