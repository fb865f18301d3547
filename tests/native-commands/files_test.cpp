/*
 * Checks saving bytes to a place the user picks, from the name in a request header to the finished
 * file. The header is decoded and cleaned into a suggested name, a dialog receives that name and
 * answers with a path, a cancel or a failure, and only a chosen path leads to a write. The write
 * replaces the target as a whole and keeps its permissions. A scripted dialog stands in for the
 * real one, while the files and folders are real.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/files.h"
#include "temp_folder.h"

namespace norvane {
namespace {

using norvane::testing::TempFolder;

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

std::string read_all(const std::string& path) {
  // Binary mode, so that NUL and non-text bytes compare exactly.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct NameCase {
  const char* what;
  // No value means the header was not sent, which is kept apart from a header sent empty. Both end
  // in the default name.
  std::optional<std::string> header;
  std::string suggested;
};

TEST(SuggestedName, FollowsTheNameRuleFromHeaderToDialog) {
  // Escapes are decoded before the path is split, so "notes%2F2024%2Freport.md" gives report.md.
  // ".%20.%20x" becomes ". . x"; the first dot and the blank after it go, and the second dot
  // stays. Raw bytes outside ASCII make the whole header count as absent, while the same
  // characters sent as escapes are decoded. A name with nothing left after cleaning falls back to
  // the default.
  const std::vector<NameCase> cases = {
      {"a folder path keeps its last part", "notes%2F2024%2Freport.md", "report.md"},
      {"a backslash path keeps its last part", "..%5Csecret.txt", "secret.txt"},
      {"blanks and leading dots go", "%20%20..hidden.txt%20", "hidden.txt"},
      {"only the dots at the very start go", ".%20.%20x", ". x"},
      {"a stray percent stays", "%ZZfile", "%ZZfile"},
      {"a percent at the end stays", "100%", "100%"},
      {"lower-case hex decodes", "caf%c3%a9.txt", "café.txt"},
      {"a cut-short UTF-8 sequence is one replacement character", "%C3", "\uFFFD"},
      {"an overlong encoding is replaced byte by byte", "%C0%AFx", "\uFFFD\uFFFDx"},
      {"an encoded surrogate is replaced", "%ED%A0%80.txt", "\uFFFD\uFFFD\uFFFD.txt"},
      {"a control character goes", "a%07b", "ab"},
      {"a NUL goes", "a%00b.txt", "ab.txt"},
      {"C1 controls go", "a%C2%85%C2%9Fb", "ab"},
      {"a tab inside the header goes with the controls", "a\tb", "ab"},
      {"Unicode blanks are trimmed", "%E3%80%80name%C2%A0", "name"},
      {"characters other systems refuse are passed on", "a:b*c%3F%3C%3E%7C%22", "a:b*c?<>|\""},
      {"no header", std::nullopt, "Norvane export"},
      {"an empty header", "", "Norvane export"},
      {"only dots", "...", "Norvane export"},
      {"only slashes", "%2F%2F", "Norvane export"},
      {"a path ending in a slash", "folder%2F", "Norvane export"},
      {"dot dot", "..", "Norvane export"},
      {"a byte 200 makes the header absent", "name\xC8.txt", "Norvane export"},
      {"a raw UTF-8 header is absent", "caf\xC3\xA9", "Norvane export"},
      {"a newline makes the header absent", "a\nb", "Norvane export"},
      {"a right-to-left override cannot spoof the extension", "photo%E2%80%AEgnp.exe", "photognp.exe"},
      {"every direction mark goes", "%E2%80%AA%E2%80%AB%E2%80%AC%E2%80%AD%E2%81%A6%E2%81%A7%E2%81%A8%E2%81%A9"
                                    "%E2%80%8E%E2%80%8F%D8%9Cok.txt", "ok.txt"},
      {"a name of direction marks only", "%E2%80%AE%E2%80%AE", "Norvane export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sanitize_export_name(file_name_from_header(c.header)), c.suggested);
  }
}

TEST(SuggestedName, KeepsTheFirstTwoHundredCharacters) {
  EXPECT_EQ(sanitize_export_name(repeat("a", 250)), repeat("a", 200));
  // 203 characters are cut to 200. This limit pays no heed to the extension, so two characters of
  // it remain.
  EXPECT_EQ(sanitize_export_name(repeat("a", 198) + ".json"), repeat("a", 198) + ".j");  // cut inside the extension
}

// The character limit comes first, the byte limit second. 250 times é is cut to 200 characters,
// which are 400 bytes, and then to 127 of them, 254 bytes, since one more would make 256.
TEST(SuggestedName, CutsToTwoHundredFiftyFiveBytesKeepingTheExtension) {
  // 200 characters of é are 400 bytes; a file name may hold 255.
  EXPECT_EQ(sanitize_export_name(repeat("é", 250)), repeat("é", 127));
  // 153 characters pass the first limit but take 303 bytes. The extension needs 3 of the 255,
  // which leaves 252, or 126 times é.
  EXPECT_EQ(sanitize_export_name(repeat("é", 150) + ".md"), repeat("é", 126) + ".md");
  // A four-byte character is never split.
  std::string name = sanitize_export_name(repeat("𝄞", 100) + ".txt");
  // The extension takes 4 bytes and leaves 251. 62 four-byte characters fill 248 of them, and the
  // last 3 stay unused, for a total of 252.
  EXPECT_EQ(name, repeat("𝄞", 62) + ".txt");
  EXPECT_LE(name.size(), 255u);
  // A long tail after the last dot is not an extension: the whole is cut.
  EXPECT_EQ(sanitize_export_name("x." + repeat("é", 198)), "x." + repeat("é", 126));
}

TEST(SuggestedName, ThreeHundredByteHostileNamesComeOutShortAndPlain) {
  // Decoded, this is a run of "../" followed by direction overrides and NULs. Taking the part
  // after the last slash removes the first, and dropping invisible characters removes the others,
  // so the z run and its extension remain.
  std::string hostile = repeat("..%2F", 20) + repeat("%E2%80%AE", 20) + repeat("%00", 20) + repeat("z", 100) + ".sh";
  ASSERT_GE(hostile.size(), 300u);
  std::string name = sanitize_export_name(file_name_from_header(hostile));
  EXPECT_EQ(name, repeat("z", 100) + ".sh");
}

// A dialog that answers from a script and remembers what it was asked.
class ScriptedDialog final : public SaveDialog {
 public:
  explicit ScriptedDialog(SaveChoice answer) : answer_(std::move(answer)) {}
  SaveChoice choose(const std::string& suggested) override {
    asked.push_back(suggested);
    return answer_;
  }
  // Holds the suggested names in the order of the calls. An empty list proves that no dialog was
  // opened.
  std::vector<std::string> asked;

 private:
  SaveChoice answer_;
};

// The span does not own the bytes, so the string must outlive it. A temporary, as in
// bytes_of("x"), lives until the end of the full call and is good for that long.
std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(SaveFile, AJsonBodyIsRefusedAndOpensNoDialog) {
  ScriptedDialog dialog({SaveChoice::Kind::cancelled, {}, {}});
  // The false marks a body that did not arrive as raw bytes. It must be refused before the user is
  // asked for a place.
  SaveOutcome outcome = save_file_request(dialog, false, {}, "a.txt");
  EXPECT_EQ(outcome.error, "The file bytes must be sent as a raw body");
  EXPECT_TRUE(dialog.asked.empty());
}

TEST(SaveFile, CancellingWritesNothingAndAnswersFalse) {
  ScriptedDialog dialog({SaveChoice::Kind::cancelled, {}, {}});
  SaveOutcome outcome = save_file_request(dialog, true, bytes_of("x"), "notes%2Freport.md");
  // Cancelling is no error: the error stays empty, and written alone tells it from a save.
  EXPECT_EQ(outcome.error, "");
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(dialog.asked, std::vector<std::string>{"report.md"});
}

TEST(SaveFile, WritesTheBytesWhereTheUserChoseAndAnswersTrue) {
  TempFolder dir;
  // The length of 10 keeps the NUL and what follows it, so a write that stopped at the NUL would
  // be caught.
  std::string content("raw\0bytes\xff", 10);
  ScriptedDialog dialog({SaveChoice::Kind::chosen, dir.path("out.bin"), {}});
  SaveOutcome outcome = save_file_request(dialog, true, bytes_of(content), std::nullopt);
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(dialog.asked, std::vector<std::string>{"Norvane export"});
  EXPECT_EQ(read_all(dir.path("out.bin")), content);
}

TEST(SaveFile, ADialogFailureIsTheCommandsError) {
  ScriptedDialog dialog({SaveChoice::Kind::failed, {}, "The chosen place is not a local file: sftp://h/x"});
  SaveOutcome outcome = save_file_request(dialog, true, bytes_of("x"), "x");
  EXPECT_EQ(outcome.error, "The chosen place is not a local file: sftp://h/x");
}

TEST(SaveFile, AReadOnlyFolderGivesTheSystemsTextAndLeavesTheOldFile) {
  TempFolder dir;
  std::string target = dir.file("old.txt", "old content");
  // The file itself may be written by anyone, so the refusal can only come from the read-only
  // folder. Replacing a file needs write access to its folder, and the old content must survive
  // when that is denied.
  chmod(target.c_str(), 0666);
  chmod(dir.root().c_str(), 0555);
  ScriptedDialog dialog({SaveChoice::Kind::chosen, target, {}});
  std::string error = norvane::testing::as_unprivileged_user(
      [&] { return save_file_request(dialog, true, bytes_of("new"), "old.txt").error; });
  EXPECT_EQ(error, "Permission denied");
  EXPECT_EQ(read_all(target), "old content");
}

TEST(SaveFile, AMissingFolderGivesTheSystemsText) {
  TempFolder dir;
  ScriptedDialog dialog({SaveChoice::Kind::chosen, dir.path("gone/x.txt"), {}});
  EXPECT_EQ(save_file_request(dialog, true, bytes_of("x"), "x").error, "No such file or directory");
}

TEST(FileReplacing, ReplacesAnOldFileWholeAndKeepsItsPermissions) {
  TempFolder dir;
  // The old content is far longer than the new, so any tail left behind would show in the
  // comparison.
  std::string target = dir.file("keep.txt", std::string(10000, 'o'));
  // 0640 differs from the 0644 that new files usually get, so permissions taken from the old file
  // can be told from default ones.
  chmod(target.c_str(), 0640);
  ASSERT_EQ(write_file_replacing(target, bytes_of("short")), "");
  EXPECT_EQ(read_all(target), "short");
  struct stat info {};
  stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.root()), {}), 1);
}

TEST(FileReplacing, WritesThroughALinkAndLeavesTheLinkInPlace) {
  TempFolder dir;
  std::string real = dir.file("real.txt", "old");
  std::string link = dir.link("link.txt", real);
  ASSERT_EQ(write_file_replacing(link, bytes_of("new")), "");
  // Renaming a new file over the link itself would turn link.txt into a regular file and leave
  // real.txt old, so the link has to be followed first.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_all(real), "new");
}

TEST(FileReplacing, AFailedWriteLeavesNoTemporaryFileBehind) {
  TempFolder dir;
  std::string target = dir.folder("a-folder");  // renaming a file over a folder fails
  EXPECT_EQ(write_file_replacing(target, bytes_of("x")), "Is a directory");
  // The one entry is the target folder, so the temporary file was removed after the failure.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.root()), {}), 1);
}

TEST(FileReplacing, ANewFileGetsTheUsualPermissions) {
  TempFolder dir;
  // New files usually ask for 0666, and a mask of 022 takes away the write bits of group and
  // others, which gives 0644. The mask is set here so the result does not depend on who runs the
  // test.
  mode_t old_mask = umask(022);
  ASSERT_EQ(write_file_replacing(dir.path("new.txt"), bytes_of("x")), "");
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(old_mask);
  struct stat info {};
  stat(dir.path("new.txt").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace norvane
