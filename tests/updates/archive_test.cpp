/*
 * Builds ZIP files with chosen names and Unix modes, unpacks them with extract_zip and compares
 * the error text and the resulting tree with what is expected. An empty error means success. The
 * refusal cases also check that a rejected archive leaves nothing behind, not even the output
 * folder.
 */
#include "updates/archive.h"

#include <sys/stat.h>

#include "support.h"

namespace norvane::updates {
namespace {

using namespace testing;

// Everything under `top`, as relative names, so a test sees exactly what an extraction left.
std::vector<std::string> listing(const fs::path& top) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overloads end the walk instead of throwing, so a missing `top` gives an empty
  // list.
  for (fs::recursive_directory_iterator it(top, error), end; it != end; it.increment(error))
    names.push_back(fs::relative(it->path(), top).string());
  // Directory order is unspecified, so the names are sorted to compare equal to a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat so that a link would be judged itself and not its target. The mask 07777 keeps the
// set-user-id, set-group-id and sticky bits, which 0777 would hide.
mode_t mode_of(const fs::path& path) {
  struct stat info{};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Modes are normalised rather than copied: 0100666 comes out as 0644 and a 0700 folder as 0755,
// while the output folder itself is 0700. share/icons has no entry of its own and must be created
// for the file inside it.
TEST(Archive, UnpacksFilesAndFoldersKeepingOnlyTheExecutableBit) {
  TempDir dir;
  write_zip(dir.path / "a.zip", {{"norvane", "program", 0104755},
                                  {"lib/", "", 040700},
                                  {"lib/data.txt", "data", 0100666},
                                  {"share/icons/icon.png", "png", 0100600}});
  ASSERT_EQ(extract_zip(dir.path / "a.zip", dir.path / "out", {}), "");
  EXPECT_EQ(listing(dir.path / "out"), (std::vector<std::string>{"lib", "lib/data.txt", "norvane", "share",
                                                                 "share/icons", "share/icons/icon.png"}));
  EXPECT_EQ(read_text(dir.path / "out/norvane"), "program");
  EXPECT_EQ(mode_of(dir.path / "out/norvane"), 0755u);  // the set-user-id bit is gone
  EXPECT_EQ(mode_of(dir.path / "out/lib/data.txt"), 0644u);
  EXPECT_EQ(mode_of(dir.path / "out/lib"), 0755u);
  EXPECT_EQ(mode_of(dir.path / "out"), 0700u);
}

TEST(Archive, RefusesWhatCouldReachOutsideOrFillTheDisk) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    ArchiveLimits limits;
    const char* error;
  };
  // 2 MiB of zeros, which pack into a tiny file but exceed the 1 MiB limit once unpacked.
  const std::string zeros(2 << 20, '\0');
  // Several rows put a good entry before the bad one, so an extractor that wrote as it went would
  // leave the good one behind.
  std::vector<Case> cases = {
      {"a parent step", {{"norvane", "x"}, {"../evil", "x"}}, {}, kUnsafeEntry},
      {"a parent step inside", {{"lib/../../evil", "x"}}, {}, kUnsafeEntry},
      {"an absolute name", {{"/tmp/evil", "x"}}, {}, kUnsafeEntry},
      {"a backslash", {{"..\\evil", "x"}}, {}, kUnsafeEntry},
      {"a symbolic link", {{"norvane", "x"}, {"link", "/etc/passwd", 0120777}}, {}, kUnsafeEntry},
      {"a device", {{"tty", "", 0020666}}, {}, kUnsafeEntry},
      {"a fifo", {{"pipe", "", 0010644}}, {}, kUnsafeEntry},
      {"a folder typed as a file", {{"lib/", "", 0100644}}, {}, kUnsafeEntry},
      {"too many entries", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {2, 1 << 20}, kArchiveTooLarge},
      {"too many bytes (a bomb)", {{"norvane", "x"}, {"zeros", zeros}}, {100, 1 << 20}, kArchiveTooLarge},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The archive and its output sit one level down, so "../evil" would land in inside/ and show
    // up in the listing of dir.path.
    fs::create_directory(dir.path / "inside");
    write_zip(dir.path / "inside/a.zip", c.entries);
    EXPECT_EQ(extract_zip(dir.path / "inside/a.zip", dir.path / "inside/out", c.limits), c.error) << c.what;
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"inside", "inside/a.zip"}))
        << c.what << ": nothing is written before every entry is judged";
  }
}

TEST(Archive, SaysWhenThePackageIsNoZip) {
  TempDir dir;
  write_text(dir.path / "a.zip", "MZ not a zip at all");
  EXPECT_EQ(extract_zip(dir.path / "a.zip", dir.path / "out", {}), kNotAnArchive);
  EXPECT_FALSE(fs::exists(dir.path / "out"));
}

}  // namespace
}  // namespace norvane::updates
