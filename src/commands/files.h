// Saving files: the command save_file takes the file's bytes as a raw body and a suggested name in the header
// "x-file-name" (percent-encoded UTF-8), shows the save dialog and writes the bytes where the user points.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/save_dialog.h"

namespace norvane {

inline constexpr const char* kRawBodyRequired = "The file bytes must be sent as a raw body";
inline constexpr const char* kDefaultExportName = "Norvane export";

// The header's value as a name: absent when a byte is not tab or 32..126, then percent-decoded and read as UTF-8.
std::string file_name_from_header(std::optional<std::string_view> header);

// The suggested-name rule: the last path component, no control or direction-override characters, trimmed, no
// leading dots, at most 200 characters and 255 bytes (the extension kept), "Norvane export" when nothing is left.
std::string sanitize_export_name(std::string_view name);

// The outcome of a save: written (true) or cancelled (false) when error is empty.
struct SaveOutcome {
  bool written = false;
  std::string error;
};

// Replaces the file at path with bytes: written to a temporary file beside it, synced, then renamed over it, so a
// failed write never leaves a half file in place of an old one. Returns the system's text of a failure.
std::string write_file_replacing(const std::string& path, std::span<const uint8_t> bytes);

// The dialog and the write; runs on a blocking-work thread.
SaveOutcome save_file_blocking(SaveDialog& dialog, const std::string& name, std::span<const uint8_t> bytes);

// The whole command after the channel has decoded the call: body_is_raw says whether a raw body came.
SaveOutcome save_file_request(SaveDialog& dialog, bool body_is_raw, std::span<const uint8_t> body,
                              std::optional<std::string_view> file_name_header);

}  // namespace norvane
