/*
 * Checks how a drop of paths becomes short ids, and how an id leads back to a file's bytes.
 * Registration keeps the regular files and numbers them under a generation that goes up with each
 * drop; lookup turns an id into its path until a later drop retires it. Reading then judges the
 * path afresh, because the file may have changed or vanished since the drop. The tests use real
 * files, links and FIFOs in a temporary folder, and each starts its own DropState, so its first
 * drop is generation 1.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "commands/file_drop.h"
#include "temp_folder.h"

namespace norvane {
namespace {

using norvane::testing::TempFolder;

std::vector<std::string> ids_of(const std::vector<DroppedFile>& files) {
  std::vector<std::string> ids;
  for (const auto& f : files) ids.push_back(f.id);
  return ids;
}

std::vector<std::string> names_of(const std::vector<DroppedFile>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

TEST(DropRegistration, KeepsTheFirstTwentyRegularFilesOfALargerDrop) {
  TempFolder dir;
  std::vector<std::string> paths;
  // Five files more than the limit. The ids are generation and index, so the kept files run from
  // 1-0 to 1-19, and 1-20 must lead nowhere even though a twenty-first path was in the drop.
  for (int i = 0; i < 25; ++i) paths.push_back(dir.file("f" + std::to_string(i) + ".txt", "x"));
  DropState state;
  auto kept = drop_state_register(state, paths);
  ASSERT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept.front().id, "1-0");
  EXPECT_EQ(kept.back().id, "1-19");
  EXPECT_EQ(kept.back().name, "f19.txt");
  EXPECT_EQ(drop_state_lookup(state, "1-19"), paths[19]);
  EXPECT_EQ(drop_state_lookup(state, "1-20"), std::nullopt);
}

TEST(DropRegistration, FoldersAndBrokenLinksTakeNoIndex) {
  TempFolder dir;
  // The index counts kept files, not positions in the drop: one.md is the fifth path and still
  // gets 1-0. Links are followed, so one to a folder is left out just like the folder itself.
  std::vector<std::string> paths = {dir.folder("a"), dir.folder("b"), dir.link("broken", dir.path("nowhere")),
                                    dir.link("to-folder", dir.path("a")), dir.file("one.md", "1"),
                                    dir.path("missing.txt"), dir.file("two.md", "22"), dir.fifo("pipe"),
                                    dir.file("three.md", "333")};
  DropState state;
  auto kept = drop_state_register(state, paths);
  EXPECT_EQ(ids_of(kept), (std::vector<std::string>{"1-0", "1-1", "1-2"}));
  EXPECT_EQ(names_of(kept), (std::vector<std::string>{"one.md", "two.md", "three.md"}));
  EXPECT_EQ(kept[2].size, 3u);
}

TEST(DropRegistration, TheTwentyFileLimitCountsKeptFilesOnly) {
  TempFolder dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(dir.folder("d" + std::to_string(i)));
  // With the five folders in front, a limit counted over paths would stop at f14. Counting kept
  // files reaches f19.
  for (int i = 0; i < 22; ++i) paths.push_back(dir.file("f" + std::to_string(i), ""));
  DropState state;
  auto kept = drop_state_register(state, paths);
  ASSERT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept.back().name, "f19");
}

TEST(DropRegistration, ALinkToAFileIsKeptWithItsTargetsSizeAndItsOwnName) {
  TempFolder dir;
  dir.file("target.bin", std::string(500, 'z'));
  DropState state;
  auto kept = drop_state_register(state, {dir.link("shortcut.bin", dir.path("target.bin"))});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "shortcut.bin");
  // The size of the target. A link's own size would be the length of the path it holds.
  EXPECT_EQ(kept[0].size, 500u);
}

TEST(DropRegistration, AnEmptyDropRaisesTheGenerationAndRetiresTheOldIds) {
  TempFolder dir;
  DropState state;
  auto first = drop_state_register(state, {dir.file("a", "a")});
  EXPECT_EQ(ids_of(first), (std::vector<std::string>{"1-0"}));
  // A drop that keeps nothing still counts as a drop: the generation becomes 2 and 1-0 stops
  // working, so an old id cannot reach a file after the user has dropped something else.
  auto second = drop_state_register(state, {dir.folder("only-a-folder")});
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(state.generation, 2u);
  EXPECT_EQ(drop_state_lookup(state, "1-0"), std::nullopt);
  EXPECT_EQ(read_dropped_file("").error, kFileGone);
  // The same file as in the first drop, now under a new id, since the empty drop used up
  // generation 2.
  auto third = drop_state_register(state, {dir.path("a")});
  EXPECT_EQ(ids_of(third), (std::vector<std::string>{"3-0"}));
}

TEST(DropRegistration, APathWithANulIsSkippedRatherThanCutShort) {
  TempFolder dir;
  std::string real = dir.file("real.txt", "secret");
  // The length of 16 is needed because a plain literal would end at the NUL. System calls stop
  // there too and would open real.txt, while the name after the last slash reads shown-name.png.
  // Both registering and reading must therefore refuse the path.
  std::string hostile = real + std::string("\0/shown-name.png", 16);
  DropState state;
  auto kept = drop_state_register(state, {hostile, dir.file("ok.png", "x")});
  EXPECT_EQ(names_of(kept), (std::vector<std::string>{"ok.png"}));
  EXPECT_EQ(read_dropped_file(hostile).error, "The file is gone");
}

TEST(DropRegistration, HostileNamesAreKeptAsPlainText) {
  TempFolder dir;
  // A line break, a direction override, markup, quotes and a name of 255 bytes, the longest that
  // common Linux file systems take. Registration must hand each one on unchanged.
  const std::vector<std::string> names = {"line\nbreak.txt", "photo\u202Egnp.exe", "<img src=x>.html",
                                          "\"quoted\".md", std::string(255, 'n')};
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(dir.file(name, "x"));
  DropState state;
  auto kept = drop_state_register(state, paths);
  EXPECT_EQ(names_of(kept), names);
}

TEST(DropRegistration, NamesThatAreNotValidTextAreMendedWithReplacementCharacters) {
  TempFolder dir;
  DropState state;
  auto kept = drop_state_register(state, {dir.file("bad\xff\xfename.txt", "")});
  ASSERT_EQ(kept.size(), 1u);
  // Neither 0xFF nor 0xFE can occur in UTF-8, so each of the two bytes becomes a replacement
  // character of its own.
  EXPECT_EQ(kept[0].name, "bad\uFFFD\uFFFDname.txt");
}

TEST(DropLookup, MatchesTheWholeIdByteForByte) {
  TempFolder dir;
  DropState state;
  drop_state_register(state, {dir.file("a", "a")});
  // Near misses of the valid 1-0. A lookup that parsed the numbers would accept 01-0 and 1-00, so
  // the id has to match as text.
  for (const char* id : {"1-0 ", " 1-0", "01-0", "1-00", "1", "1-", "", "1_0", "1-0/..", "../1-0"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(drop_state_lookup(state, id), std::nullopt);
  }
  // The explicit length keeps the trailing NUL in the view, which a comparison of C strings would
  // overlook.
  EXPECT_EQ(drop_state_lookup(state, std::string_view("1-0\0", 4)), std::nullopt);
  EXPECT_TRUE(drop_state_lookup(state, "1-0").has_value());
}

TEST(DropEvent, ThePayloadKeepsItsKeysInOrder) {
  auto payload = file_drop_event_payload(412, 230.5, {{"3-0", "photo.png", 500}});
  // 412 is written as 412.0 because coordinates are floating-point numbers. The plain
  // nlohmann::json type sorts its keys and would put files before x, so the payload depends on a
  // type that keeps insertion order.
  EXPECT_EQ(payload.dump(), R"({"x":412.0,"y":230.5,"files":[{"id":"3-0","name":"photo.png","size":500}]})");
}

TEST(DropEvent, ANameIsCarriedAsTextNeverAsMarkup) {
  auto payload = file_drop_event_payload(0, 0, {{"1-0", "</script>\"\u202E.png", 1}});
  auto parsed = nlohmann::json::parse(payload.dump());
  EXPECT_EQ(parsed["files"][0]["name"], "</script>\"\u202E.png");
}

TEST(DroppedFileRead, ReadsAFileAtTheLimitAndRefusesOneByteMore) {
  TempFolder dir;
  // The limit itself is still allowed; one byte more gives the error and no bytes, not a shortened
  // file.
  auto at_limit = read_dropped_file(dir.sized_file("exact.bin", kDroppedFileLimit));
  EXPECT_EQ(at_limit.error, "");
  EXPECT_EQ(at_limit.bytes.size(), kDroppedFileLimit);
  auto over = read_dropped_file(dir.sized_file("over.bin", kDroppedFileLimit + 1));
  EXPECT_EQ(over.error, "The file is too large");
  EXPECT_TRUE(over.bytes.empty());
}

TEST(DroppedFileRead, GivesTheFilesBytesEveryTime) {
  TempFolder dir;
  // Seven bytes, with a NUL and a byte that is not valid UTF-8, so the content must travel as raw
  // bytes. The literal is split because the hex escape would otherwise take in the e of "end".
  std::string content("a\0b\xff" "end", 7);
  std::string path = dir.file("x.bin", content);
  // A read does not use the file up, so the second must give the same bytes.
  for (int i = 0; i < 2; ++i) {
    auto read = read_dropped_file(path);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), content);
  }
  auto empty = read_dropped_file(dir.file("empty", ""));
  // An empty file is a success without bytes, so callers have to look at the error and not at the
  // size.
  EXPECT_EQ(empty.error, "");
  EXPECT_TRUE(empty.bytes.empty());
}

struct ReadFailure {
  const char* situation;
  // Builds the situation in the folder it is given and returns the path to read.
  std::function<std::string(TempFolder&)> make;
  const char* error;
};

TEST(DroppedFileRead, AnswersEachFailureWithItsText) {
  const std::vector<ReadFailure> cases = {
      {"deleted after the drop",
       [](TempFolder& d) { std::string p = d.file("gone", "x"); std::filesystem::remove(p); return p; },
       "The file is gone"},
      {"a broken link", [](TempFolder& d) { return d.link("broken", d.path("nowhere")); }, "The file is gone"},
      {"replaced by a folder",
       [](TempFolder& d) { std::string p = d.file("f", "x"); std::filesystem::remove(p); return d.folder("f"); },
       "Not a file"},
      {"a link to a folder", [](TempFolder& d) { return d.link("l", d.folder("target")); }, "Not a file"},
      {"a FIFO", [](TempFolder& d) { return d.fifo("pipe"); }, "Not a file"},
      {"a character device", [](TempFolder&) { return std::string("/dev/zero"); }, "Not a file"},
      {"too large", [](TempFolder& d) { return d.sized_file("big", kDroppedFileLimit + 4096); },
       "The file is too large"},
  };
  // A fresh folder for each case, so names such as "f" or "pipe" cannot clash. The device case
  // matters most: /dev/zero has no end, so it must be refused by its type.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    TempFolder dir;
    EXPECT_EQ(read_dropped_file(c.make(dir)).error, c.error);
  }
}

TEST(DroppedFileRead, AFileWithoutReadPermissionCouldNotBeRead) {
  TempFolder dir;
  // Lets the other user pass through the folder, so the failure comes from the file's own mode of
  // 0.
  chmod(dir.root().c_str(), 0755);
  std::string path = dir.file("locked", "x");
  chmod(path.c_str(), 0);
  // Root reads files whatever their mode, so the read has to run as an ordinary user for the
  // failure to appear.
  EXPECT_EQ(norvane::testing::as_unprivileged_user([&] { return read_dropped_file(path).error; }),
            "The file could not be read");
}

TEST(DroppedFileRead, StopsOneBytePastTheLimitWhenTheFileGrowsAfterTheCheck) {
  // /proc files report a size of 0 and then give more: the same shape as a file that grows after the check.
  auto read = read_dropped_file("/proc/self/maps", 16);
  // The reported size of 0 passes a check against 16, so the limit has to be enforced again while
  // the bytes come in.
  EXPECT_EQ(read.error, "The file is too large");
}

TEST(DroppedFileRead, AFifoSwappedInAfterTheCheckNeverHangsTheReader) {
  TempFolder dir;
  std::string path = dir.file("photo.png", "bytes");
  // The path passes the check as a regular file and is a FIFO with no writer by the time it is opened.
  auto swap_in_fifo = [&] {
    // mkfifo fails on a path that exists, so the regular file has to go first.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  };
  // The third argument is a hook that makes the swap at the chosen moment. The read runs on its
  // own thread so that a blocked open can be noticed from here.
  auto result = std::async(std::launch::async, [&] { return read_dropped_file(path, kDroppedFileLimit, swap_in_fifo); });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // A writer lets the stuck open return, so the failure is reported instead of hanging the suite.
    int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // The future of std::async waits for its thread when destroyed, so the read has to be released
    // before FAIL leaves the test.
    result.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "the read blocked on the FIFO";
  }
  // The first check saw a regular file, so this answer needs a second look at the type once the
  // path is open.
  EXPECT_EQ(result.get().error, "Not a file");
}

TEST(DroppedFileRead, AFifoAtTheCheckIsRefusedAsNotAFile) {
  TempFolder dir;
  EXPECT_EQ(read_dropped_file(dir.fifo("pipe")).error, "Not a file");
}

TEST(DroppedFileRead, TwoReadsOfOneIdAtOnceBothGetTheBytes) {
  TempFolder dir;
  DropState state;
  // Registered before either thread starts, so the two threads only look up and read.
  drop_state_register(state, {dir.file("a.txt", "hello")});
  auto read_id = [&] { return read_dropped_file(*drop_state_lookup(state, "1-0")); };
  auto one = std::async(std::launch::async, read_id);
  auto two = std::async(std::launch::async, read_id);
  EXPECT_EQ(one.get().bytes.size(), 5u);
  EXPECT_EQ(two.get().bytes.size(), 5u);
}

}  // namespace
}  // namespace norvane
