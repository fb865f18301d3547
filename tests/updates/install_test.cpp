/*
 * Tests update_install from download to the switch of the `current` link, using real signed
 * packages from the loopback host. A test first offers a package, which signs it, publishes a feed
 * and runs update_check so that Pending holds the update; only then can it install. Refusals must
 * leave the install folder as it was and keep the update for a retry. The last test kills the
 * process at named steps and checks that `current` still leads to a complete release.
 */
#include <sys/stat.h>

#include "support.h"

namespace norvane::updates {
namespace {

using namespace testing;
using nlohmann::json;

// The smallest release used here: the program with its executable bit, and a data file in a
// folder, so that a partly moved tree would be noticed.
const std::vector<ZipEntry> kRelease = {{"norvane", "program 0.14.0", 0100755}, {"lib/data.txt", "data"}};

class Install : public FeedTest {
 protected:
  TempDir root_dir;
  // Initialised from root_dir, so it must stay declared after it.
  fs::path root = root_dir.path;
  std::vector<Progress> progress;

  // Starts each test with 0.13.0 installed. The link target is relative to the root, the same form
  // that current() returns and the tests compare.
  void SetUp() override {
    fs::create_directories(root / "versions/0.13.0");
    write_text(root / "versions/0.13.0/norvane", "program 0.13.0");
    fs::create_symlink("versions/0.13.0", root / "current");
  }

  // Writes and signs the package, offers it in the feed and checks, so that Pending holds it.
  void offer(const std::vector<ZipEntry>& entries, const std::string& comment = "version:0.14.0",
             const std::string& query = "", UpdaterSettings s = {}, bool legacy = false) {
    // The package must be complete before it is signed, since the signature covers the bytes of
    // the file.
    write_zip(files.path / "package.zip", entries);
    offer_file("package.zip", key.sign(files.path / "package.zip", comment, legacy), query, std::move(s));
  }
  void offer_file(const std::string& name, const std::string& signature, const std::string& query = "",
                  UpdaterSettings s = {}) {
    // Settings without endpoints stand for the defaults. They are filled in here because the
    // defaults need the running host's address, which a default argument could not supply.
    if (s.endpoints.empty()) s = settings();
    // The query is attached to the package's address, not to the feed's, so it changes only how
    // the download behaves. The announced version is 0.14.0 whatever the signature says.
    write_feed(feed("0.14.0", name + query, signature));
    ASSERT_TRUE(update_check(pending, s, running, false, true).info);
  }
  std::string install(const StepHook& hook = {}) {
    // Cleared first, so that `progress` describes the latest attempt alone.
    progress.clear();
    return update_install(pending, root, running, [this](const Progress& p) { progress.push_back(p); }, hook);
  }
  // Reads the link's own text without following it, so it also works when the target is gone.
  std::string current() const { return fs::read_symlink(root / "current").string(); }
  // Only the old release and its link, as before any install.
  void expect_untouched(const std::string& what) const {
    // Comparing the whole top level also catches a staging folder or a temporary link left in the
    // root.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"current", "versions"})) << what;
    EXPECT_EQ(current(), "versions/0.13.0") << what;
    EXPECT_FALSE(fs::exists(root / "versions/0.14.0")) << what;
  }
};

TEST_F(Install, InstallsTheReleaseAndSwitchesCurrent) {
  offer(kRelease);
  ASSERT_EQ(install(), "");
  EXPECT_EQ(current(), "versions/0.14.0");
  EXPECT_EQ(read_text(root / "current/norvane"), "program 0.14.0");
  EXPECT_EQ(read_text(root / "current/lib/data.txt"), "data");
  struct stat info{};
  // stat follows `current`, so this is the mode of the newly installed program.
  stat((root / "current/norvane").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_TRUE(fs::exists(root / "versions/0.13.0/norvane")) << "the old release goes at the next start";
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".update-")) << "no staging folder is left";
  ASSERT_EQ(progress.size(), 1u) << "a small package arrives in one chunk";
  EXPECT_EQ(progress[0].downloaded, fs::file_size(files.path / "package.zip"));
  EXPECT_EQ(progress[0].total, progress[0].downloaded);
}

// The feed announces 0.14.0 while the signed comment says v0.14.0; the two must count as the same
// version.
TEST_F(Install, AcceptsALegacySignatureAndAVersionWithItsV) {
  offer(kRelease, "timestamp:1\tversion:v0.14.0", "", {}, true);
  EXPECT_EQ(install(), "");
}

// The refusal for a missing root does not use up the update: the next call still gets as far as
// the staging folder, which cannot be made under a root that does not exist, and fails before any
// progress.
TEST_F(Install, NeedsAnUpdateAndASelfContainedInstall) {
  EXPECT_EQ(install(), kNothingPending);
  EXPECT_TRUE(progress.empty());
  offer(kRelease);
  EXPECT_EQ(update_install(pending, std::nullopt, running, [](const Progress&) {}), kManagedElsewhere);
  EXPECT_EQ(update_install(pending, root / "gone", running, [](const Progress&) { ADD_FAILURE(); }), kNoStagingFolder);
}

// The total is known only when the length header is a plain decimal number, with a leading plus
// allowed. "%2B1024" is "+1024" with the plus escaped for the query; "1,024" and "0x400" give no
// total, yet must not break the progress reports.
TEST_F(Install, ReportsProgressPerChunkWithTheAnnouncedLength) {
  write_text(files.path / "blob.bin", std::string(1024, 'b'));
  struct Case {
    std::string query;
    std::optional<uint64_t> total;
  };
  for (const auto& [query, total] : std::initializer_list<Case>{{"?length=none", std::nullopt},
                                                                {"?length=%2B1024", 1024},
                                                                {"?length=1,024", std::nullopt},
                                                                {"?length=0x400", std::nullopt},
                                                                {"?chunk=100&gapMs=10", 1024}}) {
    // Signed anew for each row so that the check accepts the offer; the result of the install is
    // ignored.
    offer_file("blob.bin", key.sign(files.path / "blob.bin", "version:0.14.0"), query);
    install();  // the bytes are no ZIP; only the progress counts here
    // curl itself reads "0x400" as 0 and "1,024" as 1 and stops the body there; the signature then fails.
    if (query != "?length=0x400") ASSERT_FALSE(progress.empty()) << query;
    // Starting from 0 with a strict comparison rules out both an empty first report and a repeated
    // count.
    uint64_t last = 0;
    for (const auto& step : progress) {
      EXPECT_EQ(step.total, total) << query;
      EXPECT_GT(step.downloaded, last) << query;
      last = step.downloaded;
    }
    if (query.starts_with("?chunk")) {
      // 1024 bytes in writes of 100 make eleven, ten full ones and one of 24. The bound of 5
      // leaves room for some of them to arrive together.
      EXPECT_GT(progress.size(), 5u) << "paused writes arrive as separate chunks";
      EXPECT_EQ(last, 1024u);
    }
  }
}

// Each row fails at one stage: the request, the signature, the signed version, the size of the
// download, or the contents of the archive. The later stages need a valid signature for their own
// file, otherwise the signature error would come first.
TEST_F(Install, RefusesWhatDoesNotHoldAndKeepsTheUpdateForAnotherTry) {
  write_zip(files.path / "package.zip", kRelease);
  write_zip(files.path / "slip.zip", {{"norvane", "x", 0100755}, {"../../evil", "x"}});
  write_zip(files.path / "link.zip", {{"norvane", "/bin/sh", 0120777}});
  write_zip(files.path / "bomb.zip", {{"norvane", "x", 0100755}, {"zeros", std::string(3 << 20, '\0')}});
  write_zip(files.path / "empty.zip", {{"README", "no program"}});
  write_text(files.path / "not.zip", "not a zip");
  SigningKey other;
  std::string good = key.sign(files.path / "package.zip", "version:0.14.0");
  // sign() leaves its file beside the package and overwrites it on the next call, so this must be
  // read before the table below signs package.zip again.
  std::string tampered = read_text(files.path / "package.zip.minisig");
  // Replaces the 14 characters of "version:0.14.0" with as many others, so only the signed comment
  // differs and the signature over it no longer fits.
  tampered.replace(tampered.find("version:0.14.0"), 14, "version:0.14.1");
  UpdaterSettings small = settings();
  // 100 bytes is less than the package, and appears as "0 MiB" in the message because it is given
  // in whole MiB.
  small.max_package_bytes = 100;
  UpdaterSettings tight = settings();
  // The bomb unpacks to 3 MiB against this limit of 1 MiB. Its download is small, so the limit on
  // the package does not stop it.
  tight.archive.max_bytes = 1 << 20;
  struct Case {
    const char* what;
    std::string file, signature, query;
    UpdaterSettings s;
    std::string error;
  };
  // The two size rows take different paths: with an announced length the download is refused at
  // once, and without one it is cut off when the bytes received pass the limit.
  std::vector<Case> cases = {
      {"404", "missing.zip", good, "", {}, "Download request failed with status: 404 Not Found"},
      {"bad signature", "package.zip", key.sign(files.path / "not.zip", "version:0.14.0"), "", {},
       "The signature verification failed"},
      {"other key", "package.zip", other.sign(files.path / "package.zip", "version:0.14.0"), "", {},
       "The signature was created with a different key than the one provided"},
      {"tampered comment", "package.zip", base64(tampered), "", {}, "The signature verification failed"},
      {"no version", "package.zip", key.sign(files.path / "package.zip", "timestamp:1\tfile:package.zip"), "", {},
       kUnversionedSignature},
      {"other version", "package.zip", key.sign(files.path / "package.zip", "version:0.14.1"), "", {},
       "The update was signed for version 0.14.1 but the update endpoint announced version 0.14.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"larger than allowed", "package.zip", good, "", small, "The update is larger than 0 MiB, so it was not downloaded."},
      {"more than allowed, no length", "package.zip", good, "?length=none", small,
       "The download sent more than the update's size, so it was stopped."},
      {"zip slip", "slip.zip", key.sign(files.path / "slip.zip", "version:0.14.0"), "", {}, kUnsafeEntry},
      {"link", "link.zip", key.sign(files.path / "link.zip", "version:0.14.0"), "", {}, kUnsafeEntry},
      {"bomb", "bomb.zip", key.sign(files.path / "bomb.zip", "version:0.14.0"), "", tight, kArchiveTooLarge},
      {"no program", "empty.zip", key.sign(files.path / "empty.zip", "version:0.14.0"), "", {}, kNoProgram},
      {"not a zip", "not.zip", key.sign(files.path / "not.zip", "version:0.14.0"), "", {}, kNotAnArchive},
  };
  for (const auto& c : cases) {
    offer_file(c.file, c.signature, c.query, c.s);
    EXPECT_EQ(install(), c.error) << c.what;
    expect_untouched(c.what);
    ASSERT_TRUE(pending.update) << c.what;
    // install() clears the reports, so an equal count after the second try means that it fetched
    // the package again instead of stopping early. Rows that fail before any data arrives have 0
    // both times.
    size_t first = progress.size();
    EXPECT_EQ(install(), c.error) << c.what << ", again";
    EXPECT_EQ(progress.size(), first) << c.what << ": a retry downloads again";
  }
}

TEST_F(Install, EndsAStalledDownload) {
  UpdaterSettings s = settings();
  // The host is told to pause for 4 seconds between pieces, well beyond this limit of 1 second.
  s.http.stall_limit = std::chrono::seconds(1);
  offer(kRelease, "version:0.14.0", "?chunk=10&stallMs=4000", s);
  std::string error = install();
  EXPECT_EQ(error, "The connection stalled: nothing arrived for 1 seconds.");
  expect_untouched("stalled");
}

// A kill at any step leaves `current` naming a whole release, and the next try completes.
TEST_F(Install, SurvivesAKillAtEveryStep) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child uses the running host; no threads of ours run here
  // The step names must match what update_install passes to its hook; with an unknown name the
  // child would not exit with 9 and the row would fail.
  for (const char* step : {"downloaded", "verified", "extracted", "moved", "linked", "switched"}) {
    offer(kRelease);
    // The install runs in a forked child. _exit skips destructors, so the child neither deletes
    // the temporary folders nor stops the host, and the parent's Pending still holds the update
    // for the next try.
    EXPECT_EXIT(install([step](std::string_view at) {
                  if (at == step) _exit(9);
                }),
                ::testing::ExitedWithCode(9), "")
        << step;
    std::string name = current();
    ASSERT_TRUE(name == "versions/0.13.0" || name == "versions/0.14.0") << step << ": " << name;
    // "versions/" has 9 characters, so the rest of the name is the version, and the program's text
    // must agree with it.
    EXPECT_EQ(read_text(root / "current/norvane"), "program " + name.substr(9)) << step;
    if (name == "versions/0.14.0") EXPECT_EQ(read_text(root / "current/lib/data.txt"), "data") << step;
    // Must succeed in spite of whatever the killed attempt left behind, including a 0.14.0 folder
    // that is already in place.
    ASSERT_EQ(install(), "") << step << ": the next try";
    EXPECT_EQ(current(), "versions/0.14.0") << step;
    EXPECT_EQ(read_text(root / "current/lib/data.txt"), "data") << step;
    remove_old_releases(root);
    EXPECT_FALSE(fs::exists(root / "versions/0.13.0")) << step;
    // Back to the old release for the next step.
    fs::remove_all(root / "versions/0.14.0");
    // remove_old_releases has deleted 0.13.0, so it is built again as SetUp() made it.
    fs::create_directories(root / "versions/0.13.0");
    write_text(root / "versions/0.13.0/norvane", "program 0.13.0");
    // Removes the link itself, not its target; create_symlink throws if the name is still taken.
    fs::remove(root / "current");
    fs::create_symlink("versions/0.13.0", root / "current");
  }
}

}  // namespace
}  // namespace norvane::updates
