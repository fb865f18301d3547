/*
 * Checks how an install is recognised from its folders and what the cleanup at start may delete.
 * Both depend on the `current` link: it decides which release is the live one, and so which
 * program path counts and which folders are left over. The tests build small trees by hand and
 * inspect what is returned or what remains.
 */
#include "updates/layout.h"

#include "support.h"

namespace norvane::updates {
namespace {

using namespace testing;

// {root}/versions/{version}/norvane and {root}/current -> versions/{version}.
fs::path lay_out(const fs::path& root, const std::string& version) {
  // Call it once per root, since create_symlink throws when `current` already exists. The returned
  // path goes through versions/ and not through the link, which is the form self_contained_root
  // accepts.
  fs::create_directories(root / "versions" / version);
  write_text(root / "versions" / version / "norvane", "program " + version);
  fs::create_symlink(fs::path("versions") / version, root / "current");
  return root / "versions" / version / "norvane";
}

TEST(Layout, KnowsASelfContainedInstallByItsFolders) {
  TempDir dir;
  fs::path program = lay_out(dir.path / "app", "0.13.0");
  EXPECT_EQ(self_contained_root(program), dir.path / "app");
  EXPECT_EQ(self_contained_root(dir.path / "app/current/norvane"), std::nullopt) << "the resolved path counts";
  EXPECT_EQ(self_contained_root(dir.path / "app/versions/0.13.0/other"), std::nullopt);
  EXPECT_EQ(self_contained_root("/usr/bin/norvane"), std::nullopt);

  fs::create_directories(dir.path / "app/versions/0.12.0");
  write_text(dir.path / "app/versions/0.12.0/norvane", "older");
  EXPECT_EQ(self_contained_root(dir.path / "app/versions/0.12.0/norvane"), std::nullopt)
      << "a release that is not current";

  // The folders and the program are unchanged; only the link becomes a real folder, so the changed
  // answer can come from nothing else.
  fs::remove(dir.path / "app/current");
  fs::create_directory(dir.path / "app/current");
  EXPECT_EQ(self_contained_root(program), std::nullopt) << "current must be a link";
}

TEST(Layout, CleansUpOldReleasesAndStagingFoldersAtStart) {
  TempDir dir;
  lay_out(dir.path, "0.14.0");
  fs::create_directories(dir.path / "versions/0.13.0");
  fs::create_directories(dir.path / ".update-AbCdEf/tree");
  // An unrelated file in the root, to show that cleanup touches only old releases and .update-
  // folders.
  write_text(dir.path / "notes.txt", "kept");
  remove_old_releases(dir.path);
  EXPECT_TRUE(fs::exists(dir.path / "versions/0.14.0/norvane"));
  EXPECT_FALSE(fs::exists(dir.path / "versions/0.13.0"));
  EXPECT_FALSE(fs::exists(dir.path / ".update-AbCdEf"));
  EXPECT_TRUE(fs::exists(dir.path / "notes.txt"));
}

TEST(Layout, RemovesNothingWhenCurrentNamesNothing) {
  TempDir dir;
  fs::create_directories(dir.path / "versions/0.13.0");
  // The link dangles, as 0.12.0 does not exist. Without a live release to compare with, each
  // installed one would look old, and cleanup would delete 0.13.0, the only one there.
  fs::create_symlink("versions/0.12.0", dir.path / "current");
  remove_old_releases(dir.path);
  EXPECT_TRUE(fs::exists(dir.path / "versions/0.13.0"));
}

}  // namespace
}  // namespace norvane::updates
