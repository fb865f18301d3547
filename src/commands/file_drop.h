// Dropped files: the native registry between paths dropped on the window and the page, which may only read them by
// id. Each drop replaces the list; ids are "{generation}-{index}" and never repeat within one run. Paths never leave
// this side; the event "norvane://file-drop" carries names, sizes and ids only.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvane {

inline constexpr const char* kFileDropEvent = "norvane://file-drop";
inline constexpr size_t kMaxDroppedFiles = 20;
inline constexpr uint64_t kDroppedFileLimit = 52428800;  // 50 MiB, the stored-blob limit

inline constexpr const char* kNotADroppedFile = "Not a dropped file";
inline constexpr const char* kFileGone = "The file is gone";
inline constexpr const char* kNotAFile = "Not a file";
inline constexpr const char* kFileTooLarge = "The file is too large";
inline constexpr const char* kFileUnreadable = "The file could not be read";

struct DropState {
  std::mutex mutex;  // guards both fields
  uint64_t generation = 0;
  std::vector<std::pair<std::string, std::string>> files;  // (id, path) of the latest drop, in kept order
};

struct DroppedFile {
  std::string id;
  std::string name;
  uint64_t size = 0;
};

// Registers one drop: keeps the first 20 regular files (links followed), replacing the previous drop's list.
std::vector<DroppedFile> drop_state_register(DropState& state, const std::vector<std::string>& paths);

// The path registered under exactly this id in the latest drop.
std::optional<std::string> drop_state_lookup(DropState& state, std::string_view id);

struct DroppedFileRead {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success
};

// Reads one file, never more than limit + 1 bytes, without blocking on a FIFO or device swapped in for the file.
// between_check_and_open runs after the path was checked and before it is opened: tests swap the file there.
DroppedFileRead read_dropped_file(const std::string& path, uint64_t limit = kDroppedFileLimit,
                                  const std::function<void()>& between_check_and_open = {});

// The event payload {x, y, files: [{id, name, size}]}, keys in that order.
nlohmann::ordered_json file_drop_event_payload(double x, double y, const std::vector<DroppedFile>& files);

}  // namespace norvane
