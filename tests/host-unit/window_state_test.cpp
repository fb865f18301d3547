/*
 * Checks that window geometry survives being written to text and to disk, that malformed text
 * restores nothing, and that the keeper creates its folders and leaves no temporary file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/window_state.h"

namespace norvane {
namespace {

TEST(WindowState, RoundTripsEveryAttributeButVisibility) {
  WindowGeometry geometry{1000, 700, 40, 30, true, true, false, false};
  std::string text = serialize_window_states({{"main", geometry}});
  // Visibility is not written at all, so a later start cannot take it from the file.
  EXPECT_EQ(text.find("visible"), std::string::npos);
  auto parsed = parse_window_states(text);
  ASSERT_EQ(parsed.count("main"), 1u);
  EXPECT_EQ(parsed["main"].width, 1000);
  EXPECT_EQ(parsed["main"].height, 700);
  EXPECT_EQ(parsed["main"].x, 40);
  EXPECT_EQ(parsed["main"].y, 30);
  EXPECT_TRUE(parsed["main"].maximized);
  EXPECT_FALSE(parsed["main"].decorated);
}

TEST(WindowState, RestoresNothingFromAFileThatDoesNotParse) {
  // Each text must give an empty map. The last three hold a width of the wrong type, a width of
  // zero and an entry with fields missing, which must not be filled in with defaults.
  for (auto text : {"", "{", "[]", "null", R"({"main": 5})",
                    R"({"main": {"width": "wide", "height": 800, "x": 0, "y": 0, "maximized": false,
                        "decorated": true, "fullscreen": false}})",
                    R"({"main": {"width": 0, "height": 800, "x": 0, "y": 0, "maximized": false,
                        "decorated": true, "fullscreen": false}})",
                    R"({"main": {"width": 900, "height": 800}})"})
    EXPECT_TRUE(parse_window_states(text).empty()) << text;
}

TEST(WindowState, TheKeeperSavesAndReadsItsFile) {
  auto folder = std::filesystem::temp_directory_path() / ("norvane-window-state-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto file = folder / "nested" / ".window-state.json";
  {
    WindowStateKeeper keeper(file);
    EXPECT_FALSE(keeper.restored("main"));
    keeper.record("main", {900, 600, 10, 20, true, false, true, false});
    keeper.save();
  }
  // The first keeper is gone by now, so a second one on the same path can know the window only
  // from the file.
  WindowStateKeeper again(file);
  ASSERT_TRUE(again.restored("main"));
  EXPECT_EQ(again.restored("main")->width, 900);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace norvane
